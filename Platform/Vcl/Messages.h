// Message records, message numbers and the per-class tables of message handlers.
#pragma once

#include "System.h"
#include "WinTypes.h"

#include <cstdint>

// One message as a control's window procedure receives it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SC_CLOSE = 0xF060;

// What a control wants of the keys that the dialog handling would otherwise take (WM_GETDLGCODE).
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Component messages: the model's own notifications between controls.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 38;

// Control notifications (the parent's reflection of a control's command).
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// ---------------------------------------------------------------------------------------------
// Message handlers. A class registers handlers by message number; dispatching looks the number up
// in the object's class and then in its ancestors, and falls back to the object's default handling.

using TMessageHandler = void (*)(TObject* self, TMessage& message);

namespace MessageTable {
// Registers the handler of `msg` for class `cls`; a later registration for the same pair replaces it.
void Register(const TClassInfo* cls, UINT msg, TMessageHandler handler);
// The handler for `msg` in `cls` or its nearest ancestor, or null.
TMessageHandler Find(const TClassInfo* cls, UINT msg);
}  // namespace MessageTable

// In a class body: declares the routine that registers the class's handlers.
#define VCL_MESSAGE_MAP()                                                          \
public:                                                                            \
  static bool RegisterMessageHandlers();                                          \
                                                                                   \
private:

// In the class's source file:
//   VCL_BEGIN_MESSAGE_MAP(TMyEdit)
//     VCL_MESSAGE(CM_EXIT, CMExit)
//   VCL_END_MESSAGE_MAP(TMyEdit)
// where CMExit is a member `void CMExit(TMessage&)`, of any access.
#define VCL_BEGIN_MESSAGE_MAP(Class)                                               \
  bool Class::RegisterMessageHandlers() {                                          \
    using Self = Class;
#define VCL_MESSAGE(Msg, Method)                                                   \
  ::MessageTable::Register(Self::StaticClassInfo(), (Msg),                         \
                           [](TObject* self, TMessage& m) { static_cast<Self*>(self)->Method(m); });
#define VCL_END_MESSAGE_MAP(Class)                                                 \
  return true;                                                                     \
  }                                                                                \
  [[maybe_unused]] static const bool Class##_message_map_registered = Class::RegisterMessageHandlers();
