// Qt's keys as virtual-key codes with the shift state, and the characters they type in cp1251.
#include "QtKeys.h"
#include "QtText.h"

#include <gtest/gtest.h>

namespace {

// One key press and the virtual-key code and shift state expected from it. An expected code of 0
// means that the key has no virtual-key code.
struct KeyCase {
  const char* Name;
  int QtKey;
  Qt::KeyboardModifiers Modifiers;
  // The number of the physical key, or 0 when the case gives none. It matters where the typed
  // symbol does not tell which key was pressed.
  quint32 ScanCode;
  WORD Expected;
  TShiftState Shift;
};

// Short names for the two tables below. KeyCase also has a member called Shift, which is the
// expected state and not this modifier.
const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;

// The code names the key, not the symbol: "!" with Shift is '1', and Backtab is VK_TAB with
// ssShift. Function keys count on from VK_F1, 0x70, so F12 is 0x70 + 11 = 0x7B and F24 is 0x70 +
// 23 = 0x87. Keypad digits have codes of their own, 0x60 + 7 = 0x67 for 7, but the keypad leaves
// no trace in the shift state. For a Cyrillic letter the scan code decides: 0x0424 with 38 is 'A',
// and without a scan code it is 0.
const KeyCase kKeys[] = {
    {"letter", Qt::Key_A, None, 0, 'A', {}},
    {"shifted letter", Qt::Key_A, Shift, 0, 'A', {ssShift}},
    {"ctrl letter", Qt::Key_Z, Ctrl, 0, 'Z', {ssCtrl}},
    {"alt letter", Qt::Key_D, Alt, 0, 'D', {ssAlt}},
    {"ctrl alt shift letter", Qt::Key_Q, Ctrl | Alt | Shift, 0, 'Q', {ssShift, ssAlt, ssCtrl}},
    {"digit", Qt::Key_5, None, 0, '5', {}},
    {"zero", Qt::Key_0, None, 0, '0', {}},
    {"shifted digit types a symbol", Qt::Key_Exclam, Shift, 0, '1', {ssShift}},
    {"shifted nine", Qt::Key_ParenLeft, Shift, 0, '9', {ssShift}},
    {"enter", Qt::Key_Return, None, 0, VK_RETURN, {}},
    {"shift enter", Qt::Key_Return, Shift, 0, VK_RETURN, {ssShift}},
    {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, 0, VK_RETURN, {}},
    {"escape", Qt::Key_Escape, None, 0, VK_ESCAPE, {}},
    {"tab", Qt::Key_Tab, None, 0, VK_TAB, {}},
    {"shift tab", Qt::Key_Backtab, Shift, 0, VK_TAB, {ssShift}},
    {"ctrl tab", Qt::Key_Tab, Ctrl, 0, VK_TAB, {ssCtrl}},
    {"left", Qt::Key_Left, None, 0, VK_LEFT, {}},
    {"up", Qt::Key_Up, None, 0, VK_UP, {}},
    {"right", Qt::Key_Right, Shift, 0, VK_RIGHT, {ssShift}},
    {"down", Qt::Key_Down, Ctrl, 0, VK_DOWN, {ssCtrl}},
    {"home", Qt::Key_Home, None, 0, VK_HOME, {}},
    {"end", Qt::Key_End, None, 0, VK_END, {}},
    {"delete", Qt::Key_Delete, None, 0, VK_DELETE, {}},
    {"backspace", Qt::Key_Backspace, None, 0, VK_BACK, {}},
    {"space", Qt::Key_Space, None, 0, VK_SPACE, {}},
    {"page up", Qt::Key_PageUp, None, 0, 0x21, {}},
    {"insert", Qt::Key_Insert, None, 0, 0x2D, {}},
    {"F1", Qt::Key_F1, None, 0, VK_F1, {}},
    {"alt F4", Qt::Key_F4, Alt, 0, VK_F4, {ssAlt}},
    {"F12", Qt::Key_F12, Shift, 0, 0x7B, {ssShift}},
    {"F24", Qt::Key_F24, None, 0, 0x87, {}},
    {"shift itself", Qt::Key_Shift, Shift, 0, VK_SHIFT, {ssShift}},
    {"control itself", Qt::Key_Control, Ctrl, 0, VK_CONTROL, {ssCtrl}},
    {"alt itself", Qt::Key_Alt, Alt, 0, VK_MENU, {ssAlt}},
    {"keypad digit", Qt::Key_7, Qt::KeypadModifier, 0, 0x67, {}},
    {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, 0, 0x6B, {}},
    {"keypad home without num lock", Qt::Key_Home, Qt::KeypadModifier, 0, VK_HOME, {}},
    {"comma", Qt::Key_Comma, None, 0, 0xBC, {}},
    {"minus", Qt::Key_Minus, None, 0, 0xBD, {}},
    {"backslash", Qt::Key_Backslash, None, 0, 0xDC, {}},
    // A Cyrillic layout types other letters on the same keys: the key keeps its Latin name.
    {"cyrillic letter on the A key", 0x0424, None, 38, 'A', {}},
    {"cyrillic letter on the Q key", 0x042F, Shift, 24, 'Q', {ssShift}},
    {"cyrillic letter on the comma key", 0x0411, None, 59, 0xBC, {}},
    {"cyrillic digit row", Qt::Key_QuoteDbl, Shift, 11, '2', {ssShift}},
    {"cyrillic letter without a place", 0x0424, None, 0, 0, {}},
    {"unknown key", Qt::Key_LaunchMail, None, 0, 0, {}},
};

TEST(QtKeys, KeysBecomeVirtualKeyCodesWithTheShiftState) {
  for (const KeyCase& c : kKeys) {
    // Adds the case's name to any failure in this round of the loop, since all cases share the
    // same lines.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(QtKeys::VirtualKey(c.QtKey, c.Modifiers, c.ScanCode), c.Expected);
    EXPECT_EQ(QtKeys::ShiftState(c.Modifiers), c.Shift);
    // The last two arguments are the native virtual key and native modifiers. They stay 0, so the
    // overload that takes an event has only the key, the modifiers and the scan code to work from
    // and must agree with the first one.
    QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers, c.ScanCode, 0, 0);
    EXPECT_EQ(QtKeys::VirtualKey(event), c.Expected);
  }
}

struct CharCase {
  const char* Name;
  int QtKey;
  Qt::KeyboardModifiers Modifiers;
  const char* Text;  // UTF-8, as Qt gives it
  // Empty when the press types nothing; one press can also give several characters.
  std::vector<char> Expected;
};

// Letters follow the code page's runs: Ф is U+0424, 0x14 after А, and 0xC0 + 0x14 = 0xD4; ё lies
// outside the runs at 0xB8. The text alone does not decide. Enter and Shift+Tab come with empty
// text and still type '\r' and '\t', while Delete brings "\x7F" and types nothing, though
// Ctrl+Backspace types that same character. A character the code page lacks gives no character at
// all, not a "?".
const CharCase kChars[] = {
    {"latin letter", Qt::Key_A, None, "a", {'a'}},
    {"capital letter", Qt::Key_A, Shift, "A", {'A'}},
    {"digit", Qt::Key_7, None, "7", {'7'}},
    {"cyrillic capital", 0x0424, Shift, "Ф", {'\xD4'}},
    {"cyrillic small", 0x0424, None, "ф", {'\xF4'}},
    {"cyrillic yo", 0x0401, None, "ё", {'\xB8'}},
    {"hard sign", 0x042A, None, "ъ", {'\xFA'}},
    {"euro sign", Qt::Key_unknown, None, "€", {'\x88'}},
    {"two characters at once", Qt::Key_unknown, None, "Дa", {'\xC4', 'a'}},
    {"a character that the code page lacks", Qt::Key_unknown, None, "中", {}},
    {"alt letter is an access key", Qt::Key_D, Alt, "d", {'d'}},
    {"ctrl letter types its control code", Qt::Key_A, Ctrl, "\x01", {'\x01'}},
    {"enter", Qt::Key_Return, None, "\r", {'\r'}},
    {"enter without text", Qt::Key_Enter, Qt::KeypadModifier, "", {'\r'}},
    {"tab", Qt::Key_Tab, None, "\t", {'\t'}},
    {"shift tab", Qt::Key_Backtab, Shift, "", {'\t'}},
    {"backspace", Qt::Key_Backspace, None, "\b", {'\b'}},
    {"ctrl backspace", Qt::Key_Backspace, Ctrl, "\x7F", {'\x7F'}},
    {"escape", Qt::Key_Escape, None, "\x1B", {'\x1B'}},
    {"delete types nothing", Qt::Key_Delete, None, "\x7F", {}},
    {"arrow types nothing", Qt::Key_Left, None, "", {}},
    {"function key types nothing", Qt::Key_F2, None, "", {}},
};

TEST(QtKeys, KeyPressesTypeCp1251Characters) {
  for (const CharCase& c : kChars) {
    SCOPED_TRACE(c.Name);
    // This constructor takes the text and no scan code, so the characters must come from the key,
    // the modifiers and the text.
    QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers, QString::fromUtf8(c.Text));
    EXPECT_EQ(QtKeys::Chars(event), c.Expected);
  }
}

TEST(QtText, Cp1251TextCrossesTheEdgeBothWays) {
  const AnsiString text = "Велмора 2 файл уплоудър"_cp;
  QString q = QtText::ToQt(text);
  EXPECT_EQ(q, QString::fromUtf8("Велмора 2 файл уплоудър"));
  // Going to Qt and back must give the same bytes, which holds for text made only of characters in
  // the code page.
  EXPECT_EQ(QtText::FromQt(q), text);
  // Whole texts differ from key presses here: a character outside the code page becomes "?", so
  // the length stays at three.
  EXPECT_EQ(QtText::FromQt(QString::fromUtf8("a中b")), "a?b");
  // The short hint ends before the bar; a hint without a bar is used whole.
  EXPECT_EQ(QtText::ShortHint("Short|Long help"), "Short");
  EXPECT_EQ(QtText::ShortHint("No bar"), "No bar");
}

}  // namespace
