// The update uploader's program: the main window first, then the data module, then the loop.
#include "DataModule.h"
#include "MainFrm.h"
#include "QtProgram.h"

int main() {
  GetLocaleFormatSettings();
  TQtProgram windows;
  return RunProgram([] {
    Application->Initialize();
    Application->CreateForm(MainForm);
    Application->CreateForm(DM);
    Application->Run();
  });
}
