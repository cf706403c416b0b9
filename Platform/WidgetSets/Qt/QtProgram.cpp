#include "QtProgram.h"

#include "Forms.h"
#include "QtLanguage.h"
#include "QtLook.h"
#include "QtWidgetSet.h"

#include <QApplication>
#include <QIcon>

#include <string>

namespace {
// Qt keeps the arguments for the application's life; the program reads no command line, so
// they hold only the program's name.
int gArgc = 1;
std::string gProgramName;
char* gArgv[2] = {nullptr, nullptr};
}  // namespace

TQtProgram::TQtProgram() {
  gProgramName = Application ? std::string(ExtractFileName(Application->ExeName())) : std::string("program");
  if (gProgramName.empty()) gProgramName = "program";
  gArgv[0] = gProgramName.data();
  FApplication = std::make_unique<QApplication>(gArgc, gArgv);
  QtLanguage::Install(*FApplication);
  FWidgetSet = std::make_unique<TQtWidgetSet>();
  FPrevious = SetWidgetSet(FWidgetSet.get());
  if (Application) {
    QPixmap icon = QtLook::PixmapOf(*Application->Icon());
    if (!icon.isNull()) QApplication::setWindowIcon(QIcon(icon));
  }
}

TQtProgram::~TQtProgram() {
  SetWidgetSet(FPrevious);
  FWidgetSet.reset();
  FApplication.reset();
}
