// A program with real windows: the Qt application and the Qt widget set, installed for the life
// of this object. A program's main function makes one before anything shows a window.
#pragma once

#include <memory>

class QApplication;
class TQtWidgetSet;
class TWidgetSet;

class TQtProgram {
public:
  TQtProgram();
  ~TQtProgram();
  TQtProgram(const TQtProgram&) = delete;
  TQtProgram& operator=(const TQtProgram&) = delete;

  TQtWidgetSet& WidgetSet() { return *FWidgetSet; }

private:
  std::unique_ptr<QApplication> FApplication;
  std::unique_ptr<TQtWidgetSet> FWidgetSet;
  TWidgetSet* FPrevious = nullptr;
};
