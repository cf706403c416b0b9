// The view behind the model: what the controls ask of a widget set, and how a widget set reports
// input back. The model owns every decision (focus, keys, modal results); a widget set mirrors the
// model's state in native widgets and reports raw input. All texts are cp1251 on both sides; a
// widget set converts at its own edge.
#pragma once

#include "Controls.h"

#include <functional>
#include <optional>
#include <vector>

class TCustomForm;
class TCustomEdit;

// Which part of a control's state changed, so that a view reads it again from the model.
enum class TViewProperty {
  Bounds,     // Left, Top, Width, Height
  Text,       // Caption or Text
  Visible,    // Visible (for a form: shown or hidden)
  Enabled,
  Color,
  Font,
  Hint,       // Hint and ShowHint
  Selection,  // SelStart and SelLength of an edit
  Style,      // any other setting that changes the look (border, glyph, flat, read-only, ...)
  FocusMarks, // whether a form's controls show where the focus is
};

enum class TBoxIcon { None, Error, Warning, Information, Question };

// The file-open box. Texts are cp1251; file names are this system's names (see LocalPath).
struct TOpenFileRequest {
  HWND Owner = nullptr;
  AnsiString Title;       // empty: the system's own title
  AnsiString FileName;    // preselected name, usually the one chosen last time
  AnsiString InitialDir;  // empty: the system's choice
  AnsiString Filter;      // "Text|*.txt|All|*.*"; empty: every file
  int FilterIndex = 1;
  AnsiString DefaultExt;
  bool FileMustExist = false;
  bool PathMustExist = false;
};

// The open folder box as seen by code that runs while it is open (the shell's browse callback).
class TFolderBrowseBox {
public:
  virtual ~TFolderBrowseBox() = default;
  virtual void SetStatusText(const AnsiString& text) = 0;
  // Opens the tree at `path` and selects it.
  virtual void SetSelection(const AnsiString& path) = 0;
};

// The shell's folder box.
struct TFolderBrowseRequest {
  HWND Owner = nullptr;
  AnsiString Title;
  UINT Flags = 0;  // the shell's BIF_* flags, passed through unchanged
  // Called once when the box has been built, before the user can act.
  std::function<void(TFolderBrowseBox& box)> OnInitialized;
  // Called when the user moves the selection; may be empty.
  std::function<void(TFolderBrowseBox& box, const AnsiString& path)> OnSelectionChanged;
};

// The network's computers as a search finds them while the computer box is open. The search
// moves on only when it is polled, always on the user-interface thread.
class TComputerSearch {
public:
  virtual ~TComputerSearch() = default;
  // Takes in what the network answered meanwhile, without waiting, and gives every name found so
  // far (cp1251, in the order the box shows them) when that changed since the last call.
  virtual std::optional<std::vector<AnsiString>> Poll() = 0;
  // True once the network has answered everything that it knows now; later announcements may
  // still come.
  virtual bool Finished() const = 0;
};

// The shell's network computer box. It shows at once with the names known then and, while it is
// open, polls the search from its own event loop (about every 50 ms) and shows each new list.
struct TComputerBrowseRequest {
  HWND Owner = nullptr;
  AnsiString Title;
  UINT Flags = 0;
  std::vector<AnsiString> Computers;  // the names to offer when the box opens
  TComputerSearch* Search = nullptr;  // null: no more names; valid only until the box returns
};

class TWidgetSet {
public:
  virtual ~TWidgetSet() = default;

  // --- Views. The model calls these; each reads what it needs from the control itself.
  // A control's view is created after its parent's (a form has no parent) and destroyed before it.
  virtual void CreateView(TControl* control) = 0;
  virtual void DestroyView(TControl* control) = 0;
  virtual void UpdateView(TControl* control, TViewProperty what) = 0;
  // The model moved the keyboard focus to `control` (null: no control of the application has it).
  virtual void FocusView(TWinControl* control) = 0;
  // A form begins or ends its modal run.
  virtual void ModalChanged(TCustomForm* form, bool modal) = 0;

  // --- The message loop. Input goes back to the model through the ViewInput routines.
  // Waits for the next input and delivers it. A widget set that can never get input throws.
  virtual void HandleMessage() = 0;
  // Delivers whatever input is pending and returns without waiting.
  virtual void ProcessMessages() = 0;

  // --- System boxes; each is modal and returns once the user has closed it.
  virtual void ShowMessageBox(HWND owner, const AnsiString& caption, const AnsiString& text,
                              TBoxIcon icon) = 0;
  // The chosen file name, or nothing when the user cancelled.
  virtual std::optional<AnsiString> OpenFileBox(const TOpenFileRequest& request) = 0;
  // The chosen folder's path, or nothing when the user cancelled.
  virtual std::optional<AnsiString> BrowseForFolder(const TFolderBrowseRequest& request) = 0;
  // The chosen computer's name as the box shows it, or nothing when the user cancelled.
  virtual std::optional<AnsiString> BrowseForComputer(const TComputerBrowseRequest& request) = 0;
};

// The widget set that the model talks to; null until the program or a test installs one.
TWidgetSet* WidgetSet();
// Installs `ws` (not owned) and returns the one it replaces.
TWidgetSet* SetWidgetSet(TWidgetSet* ws);

// What a widget set reports. A null target means the control that has the model's focus. Every
// routine runs the model's handling at once; an exception that a handler raises goes to the
// application's default exception handler, as it would from a window procedure.
namespace ViewInput {
// Returns true when the dialog handling took the key (Tab, Enter or Escape that a form used):
// the view then produces no character for it.
bool KeyDown(TWinControl* target, WORD key, TShiftState shift);
void KeyUp(TWinControl* target, WORD key, TShiftState shift);
// A typed character (cp1251). With ssAlt in `shift` it is a system character: an access key.
void Char(TWinControl* target, char ch, TShiftState shift);
void Click(TControl* target);
// The user asked to move the focus to `target` (a click into it, or the view's own navigation).
void FocusRequest(TWinControl* target);
// The close box or the system menu's Close of a form.
void CloseBox(TCustomForm* form);
// The application's quit message.
void Quit();
// The native edit changed its text on its own (paste, input method).
void TextEdited(TCustomEdit* edit, const AnsiString& text);
}  // namespace ViewInput
