// Qt's keys in the window system's terms: virtual-key codes, the shift state and cp1251 characters.
#pragma once

#include "Controls.h"

#include <QKeyEvent>
#include <vector>

namespace QtKeys {
// The virtual-key code of a key; 0 when it has none. `nativeScanCode` is the X11 key code, which
// names the key's place on the keyboard whatever the layout; 0 when the platform gives none.
WORD VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);
WORD VirtualKey(const QKeyEvent& event);
TShiftState ShiftState(Qt::KeyboardModifiers modifiers);
// The characters that a key press types, in cp1251; characters that the code page lacks are
// dropped. Enter, Tab, Backspace and Escape type their control characters; Delete types none.
std::vector<char> Chars(const QKeyEvent& event);
}  // namespace QtKeys
