#include "QtProgram.h"

#include "QtWidgetSet.h"

#include <QApplication>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("VMR2AppUpdater");
}

}  // namespace

struct TQtProgram::Parts {
  std::string Path = ProgramPath();
  int Argc = 1;
  char* Argv[2] = {Path.data(), nullptr};
  QApplication App{Argc, Argv};
  TQtWidgetSet WidgetSet;
  TWidgetSet* Previous = nullptr;
};

TQtProgram::TQtProgram() : F(std::make_unique<Parts>()) { F->Previous = SetWidgetSet(&F->WidgetSet); }

TQtProgram::~TQtProgram() { SetWidgetSet(F->Previous); }
