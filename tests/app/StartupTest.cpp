// The program's start without the database client library (this suite runs with VU_FBCLIENT
// naming a file that does not exist): the data module cannot be created, so the window never
// shows, the platform's box names the missing library and the exit code is 1.
#include "DataModule.h"
#include "HeadlessWidgetSet.h"
#include "MainFrm.h"

#include <gtest/gtest.h>

TEST(StartUp, WithoutTheClientLibraryTheWindowNeverShowsAndTheExitCodeIs1) {
  THeadlessScope scope;
  TMainForm* window = nullptr;
  int code = RunProgram([&] {
    Application->Initialize();
    Application->CreateForm(MainForm);
    window = MainForm;
    Application->CreateForm(DM);
    Application->Run();
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(DM, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(scope->Updates(window, TViewProperty::Visible), 0);
  ASSERT_EQ(scope->MessageBoxes().size(), 1u);
  const auto& box = scope->MessageBoxes()[0];
  EXPECT_EQ(box.Caption, "Application Error");
  EXPECT_NE(box.Text.find("EIBClientError"), std::string::npos) << box.Text;
  EXPECT_NE(box.Text.find("/nonexistent/libfbclient-missing.so.2"), std::string::npos) << box.Text;
  MainForm = nullptr;
}
