// A form built in code that holds every kind of control the widget set shows, laid out as the
// uploader's window is, and a check that no widget cuts its caption short.
#pragma once

#include "Buttons.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <string>
#include <vector>

class QWidget;
class TQtWidgetSet;

// 16 by 16 glyphs on their background colour, which is the lower-left pixel's.
void DrawComputerGlyph(TBitmap& glyph);  // a screen on black
void DrawDatabaseGlyph(TBitmap& glyph);  // a yellow cylinder on magenta

struct TDemoForm {
  TForm* Form;
  TGroupBox* Group;
  TLabel* HostLabel;
  TLabel* FolderLabel;
  TEdit* Host;
  TSpeedButton* PickComputer;
  TEdit* Folder;
  TSpeedButton* PickFolder;
  TButton* Connect;
  TButton* Load;     // disabled
  TLabel* NoteLabel;  // word-wrapped, with an access key
  TEdit* Note;
  TButton* Yes;      // default, with an access key
  TImage* Info;

  explicit TDemoForm(TComponent* owner = Application);
  ~TDemoForm();
  TDemoForm(const TDemoForm&) = delete;
  TDemoForm& operator=(const TDemoForm&) = delete;
};

// Every caption of the form's labels, buttons and group boxes that its widget does not show
// whole, as "name: text needs N, has M"; empty when all fit.
std::vector<std::string> CutCaptions(TQtWidgetSet& ws, TCustomForm* form);
