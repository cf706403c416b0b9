// One QApplication for the whole suite, created before the first test.
#include "QtTestSupport.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

namespace {
// The offscreen platform says so for every window it cannot raise; nothing else is dropped.
QtMessageHandler gQtHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains("This plugin does not support")) return;
  if (gQtHandler) gQtHandler(type, context, text);
}

class QtApplication : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    gQtHandler = qInstallMessageHandler(QuietHandler);
    FApp = new QApplication(argc, argv);
  }
  void TearDown() override {
    FireStrayTimers();
    delete FApp;
  }

private:
  QApplication* FApp = nullptr;
};
[[maybe_unused]] ::testing::Environment* const gQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);
}  // namespace
