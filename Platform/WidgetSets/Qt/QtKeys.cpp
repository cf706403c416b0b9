/*
 * Turns a Qt key press into the virtual-key code, shift state and cp1251 characters that the
 * model's input works with. A code is looked for in a fixed order: keypad, named keys, function
 * keys, Latin letters and digits, then the key's place on the keyboard, and last the US symbol it
 * types; 0 means that nothing matched. The characters are worked out separately from the event's
 * text, with fixed answers for the control keys. No state is kept between calls beyond the
 * constant tables.
 */
#include "QtKeys.h"

#include "QtText.h"

#include <unordered_map>

namespace {

constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_SNAPSHOT = 0x2C;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_HELP = 0x2F;
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D;
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
constexpr WORD VK_OEM_1 = 0xBA;       // ;:
constexpr WORD VK_OEM_PLUS = 0xBB;    // =+
constexpr WORD VK_OEM_COMMA = 0xBC;   // ,<
constexpr WORD VK_OEM_MINUS = 0xBD;   // -_
constexpr WORD VK_OEM_PERIOD = 0xBE;  // .>
constexpr WORD VK_OEM_2 = 0xBF;       // /?
constexpr WORD VK_OEM_3 = 0xC0;       // `~
constexpr WORD VK_OEM_4 = 0xDB;       // [{
constexpr WORD VK_OEM_5 = 0xDC;       // \|
constexpr WORD VK_OEM_6 = 0xDD;       // ]}
constexpr WORD VK_OEM_7 = 0xDE;       // '"
constexpr WORD VK_OEM_102 = 0xE2;     // the extra key beside the left Shift

// Several Qt keys share one code: Tab and Backtab both give VK_TAB, and the difference, Shift, is
// reported by ShiftState. The table is built on the first call and not changed afterwards, so the
// returned reference stays valid.
const std::unordered_map<int, WORD>& NamedKeys() {
  static const std::unordered_map<int, WORD> keys = {
      {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
      {Qt::Key_Clear, VK_CLEAR},      {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
      {Qt::Key_Shift, VK_SHIFT},      {Qt::Key_Control, VK_CONTROL},   {Qt::Key_Alt, VK_MENU},
      {Qt::Key_AltGr, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},       {Qt::Key_CapsLock, VK_CAPITAL},
      {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},       {Qt::Key_PageUp, VK_PRIOR},
      {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},           {Qt::Key_Home, VK_HOME},
      {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},             {Qt::Key_Right, VK_RIGHT},
      {Qt::Key_Down, VK_DOWN},        {Qt::Key_Print, VK_SNAPSHOT},    {Qt::Key_Insert, VK_INSERT},
      {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Help, VK_HELP},         {Qt::Key_Super_L, VK_LWIN},
      {Qt::Key_Meta, VK_LWIN},        {Qt::Key_Super_R, VK_RWIN},      {Qt::Key_Menu, VK_APPS},
      {Qt::Key_NumLock, VK_NUMLOCK},  {Qt::Key_ScrollLock, VK_SCROLL},
  };
  return keys;
}

// Punctuation by the character it types on a US keyboard, shifted or not; the shifted digits
// give their digit's key.
const std::unordered_map<int, WORD>& SymbolKeys() {
  static const std::unordered_map<int, WORD> keys = {
      {Qt::Key_Semicolon, VK_OEM_1},     {Qt::Key_Colon, VK_OEM_1},
      {Qt::Key_Equal, VK_OEM_PLUS},      {Qt::Key_Plus, VK_OEM_PLUS},
      {Qt::Key_Comma, VK_OEM_COMMA},     {Qt::Key_Less, VK_OEM_COMMA},
      {Qt::Key_Minus, VK_OEM_MINUS},     {Qt::Key_Underscore, VK_OEM_MINUS},
      {Qt::Key_Period, VK_OEM_PERIOD},   {Qt::Key_Greater, VK_OEM_PERIOD},
      {Qt::Key_Slash, VK_OEM_2},         {Qt::Key_Question, VK_OEM_2},
      {Qt::Key_QuoteLeft, VK_OEM_3},     {Qt::Key_AsciiTilde, VK_OEM_3},
      {Qt::Key_BracketLeft, VK_OEM_4},   {Qt::Key_BraceLeft, VK_OEM_4},
      {Qt::Key_Backslash, VK_OEM_5},     {Qt::Key_Bar, VK_OEM_5},
      {Qt::Key_BracketRight, VK_OEM_6},  {Qt::Key_BraceRight, VK_OEM_6},
      {Qt::Key_Apostrophe, VK_OEM_7},    {Qt::Key_QuoteDbl, VK_OEM_7},
      {Qt::Key_Exclam, '1'},             {Qt::Key_At, '2'},
      {Qt::Key_NumberSign, '3'},         {Qt::Key_Dollar, '4'},
      {Qt::Key_Percent, '5'},            {Qt::Key_AsciiCircum, '6'},
      {Qt::Key_Ampersand, '7'},          {Qt::Key_Asterisk, '8'},
      {Qt::Key_ParenLeft, '9'},          {Qt::Key_ParenRight, '0'},
  };
  return keys;
}

// X11 key codes (evdev + 8) of the main block, by place: a Cyrillic layout types other letters
// on the same keys, and the window system names a key by its Latin place.
WORD KeyByPlace(quint32 code) {
  // Each string lists a row from left to right, so the index is the code less the row's first
  // code: 39 - 38 = 1 gives 'S', and 19 - 10 = 9 gives '0', which stands after 9 on the keyboard.
  static const char digits[] = "1234567890";
  static const char row1[] = "QWERTYUIOP";
  static const char row2[] = "ASDFGHJKL";
  static const char row3[] = "ZXCVBNM";
  if (code >= 10 && code <= 19) return static_cast<WORD>(digits[code - 10]);
  if (code >= 24 && code <= 33) return static_cast<WORD>(row1[code - 24]);
  if (code >= 38 && code <= 46) return static_cast<WORD>(row2[code - 38]);
  if (code >= 52 && code <= 58) return static_cast<WORD>(row3[code - 52]);
  switch (code) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    case 94: return VK_OEM_102;
    default: return 0;
  }
}

// A digit is offset from VK_NUMPAD0: Key_7 gives 0x60 + 7 = 0x67. Keys without a code of their own
// here, such as the keypad's Enter, or Home with Num Lock off, give 0 and are then found among the
// named keys.
WORD KeypadKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
  }
}

}  // namespace

namespace QtKeys {

// The order matters. A Latin letter is taken as Qt names it, so a French layout's A gives 'A'
// although it lies at the place of Q; only keys that no earlier test knows are judged by place. A
// Cyrillic Ф with key code 38 therefore gives 'A'.
WORD VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
  if (modifiers & Qt::KeypadModifier)
    if (WORD vk = KeypadKey(qtKey)) return vk;
  auto& named = NamedKeys();
  if (auto it = named.find(qtKey); it != named.end()) return it->second;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<WORD>(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>(qtKey);
  // Place goes before symbol: whatever sign or letter a layout puts on key code 59, the result is
  // VK_OEM_COMMA. The symbol table serves events whose scan code is 0 or lies outside the main
  // block.
  if (WORD vk = KeyByPlace(nativeScanCode)) return vk;
  auto& symbols = SymbolKeys();
  if (auto it = symbols.find(qtKey); it != symbols.end()) return it->second;
  return 0;
}

WORD VirtualKey(const QKeyEvent& event) {
  return VirtualKey(event.key(), event.modifiers(), event.nativeScanCode());
}

// Only Shift, Ctrl and Alt are carried over; Qt's Meta and keypad flags leave no trace in the
// result.
TShiftState ShiftState(Qt::KeyboardModifiers modifiers) {
  TShiftState shift;
  if (modifiers & Qt::ShiftModifier) shift.Include(ssShift);
  if (modifiers & Qt::ControlModifier) shift.Include(ssCtrl);
  if (modifiers & Qt::AltModifier) shift.Include(ssAlt);
  return shift;
}

std::vector<char> Chars(const QKeyEvent& event) {
  std::vector<char> chars;
  switch (event.key()) {
    case Qt::Key_Delete: return chars;
    case Qt::Key_Return:
    case Qt::Key_Enter: chars.push_back('\r'); return chars;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: chars.push_back('\t'); return chars;
    case Qt::Key_Backspace: chars.push_back(event.modifiers() & Qt::ControlModifier ? '\x7F' : '\b'); return chars;
    case Qt::Key_Escape: chars.push_back('\x1B'); return chars;
    default: break;
  }
  // UCS-4 makes a surrogate pair one code point, so a character beyond the basic plane is dropped
  // once rather than looked up as two halves.
  for (char32_t c : event.text().toUcs4()) {
    // With this, 0x7F comes only from Ctrl+Backspace, answered above.
    if (c == 0x7F) continue;
    if (auto ch = QtText::CharFromQt(c)) chars.push_back(*ch);
  }
  return chars;
}

}  // namespace QtKeys
