// The application object: creating forms and data modules, the message loop, the default
// exception handler, a failed start-up and the shut-down order.
#include "Forms.h"
#include "HeadlessWidgetSet.h"
#include "Resources.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shared by the classes below, whose destructors and handlers record here in what order things
// happen. Some tests clear it again after creating their forms, so that only the shut-down entries
// remain.
std::vector<std::string> Log;

RTL_EXCEPTION(EAppClientError, Exception)

class TAppPart : public TComponent {
  RTL_CLASS_INFO(TAppPart, TComponent)
public:
  explicit TAppPart(TComponent* owner) : TComponent(owner) {}
  // Name() can still be read here, because the TComponent part is destroyed after this body.
  ~TAppPart() override { Log.push_back("free " + std::string(Name())); }
};

// A component that can never be built. Its constructor throws while the module that contains it is
// being loaded, so the creation fails half-way.
class TAppMissingLibrary : public TComponent {
  RTL_CLASS_INFO(TAppMissingLibrary, TComponent)
public:
  explicit TAppMissingLibrary(TComponent* owner) : TComponent(owner) {
    throw EAppClientError("InterBase library gds32.dll not found in the path. Please install InterBase to use this functionality");
  }
};

// Declared ahead of the classes because FormCreate compares this with AppMainForm, and
// DataModuleDestroy reads it as well.
class TAppMainForm;
class TAppDataModule;
TAppMainForm* AppMainForm = nullptr;
TAppDataModule* AppDM = nullptr;

class TAppMainForm : public TForm {
  RTL_CLASS_INFO(TAppMainForm, TForm)
public:
  explicit TAppMainForm(TComponent* owner) : TForm(owner) {}
  ~TAppMainForm() override { Log.push_back("free main form"); }
  // Filled in by name through the published fields while the form loads; null until then, which is
  // what FormCreate reports on.
  TEdit* edHost = nullptr;
  TButton* btnGo = nullptr;
  // Records what a handler can rely on during OnCreate: the global reference, the caption and the
  // loaded controls. The caption is converted to UTF-8 so that it can be compared with a literal.
  void FormCreate(TObject*) {
    Log.push_back("create main form: global " + std::string(AppMainForm == this ? "set" : "unset") + ", caption " +
                  AnsiToUtf8(Caption()) + ", edit " + (edHost ? "loaded" : "missing"));
  }
  // Raises so that a click sends an exception out of an event handler and into the message loop.
  void btnGoClick(TObject*) { throw EConvertError("'abc' is not a valid integer value"); }
};

class TAppDataModule : public TDataModule {
  RTL_CLASS_INFO(TAppDataModule, TDataModule)
public:
  explicit TAppDataModule(TComponent* owner) : TDataModule(owner) {}
  TAppPart* First = nullptr;
  TAppPart* Second = nullptr;
  // The entry tells whether the parts still exist and whether the main form already counts as
  // being destroyed at the moment OnDestroy runs.
  void DataModuleDestroy(TObject*) {
    Log.push_back(std::string("destroy data module: parts ") + (First && Second ? "alive" : "gone") +
                  ", main form " + (AppMainForm && AppMainForm->IsDestroying() ? "marked" : "unmarked"));
  }
};

class TAppBrokenModule : public TDataModule {
  RTL_CLASS_INFO(TAppBrokenModule, TDataModule)
public:
  explicit TAppBrokenModule(TComponent* owner) : TDataModule(owner) {}
  TAppPart* Part = nullptr;
  TAppMissingLibrary* Client = nullptr;
  // The tests expect this entry to be absent, since a module whose creation failed gets no
  // OnDestroy.
  void DataModuleDestroy(TObject*) { Log.push_back("destroy broken module"); }
};
TAppBrokenModule* AppBroken = nullptr;

// A data module with no resource of its own class.
class TAppNoResource : public TDataModule {
  RTL_CLASS_INFO(TAppNoResource, TDataModule)
public:
  explicit TAppNoResource(TComponent* owner) : TDataModule(owner) {}
};

}  // namespace

// The strings are the names that loading looks up, so they have to match the names used in the
// form's resource.
VCL_PUBLISHED(TAppMainForm) {
  Field("edHost", &TAppMainForm::edHost);
  Field("btnGo", &TAppMainForm::btnGo);
  Method("FormCreate", &TAppMainForm::FormCreate);
  Method("btnGoClick", &TAppMainForm::btnGoClick);
}
VCL_PUBLISHED(TAppDataModule) {
  Field("First", &TAppDataModule::First);
  Field("Second", &TAppDataModule::Second);
  Method("DataModuleDestroy", &TAppDataModule::DataModuleDestroy);
}
VCL_PUBLISHED(TAppBrokenModule) {
  Field("Part", &TAppBrokenModule::Part);
  Field("Client", &TAppBrokenModule::Client);
  Method("DataModuleDestroy", &TAppBrokenModule::DataModuleDestroy);
}

namespace {

class ApplicationObject : public ::testing::Test {
protected:
  // gtest builds a new fixture for each test, so the scope begins before SetUp and ends after the
  // test body.
  THeadlessScope ws;
  void SetUp() override {
    Log.clear();
    // The globals outlive a test; without this the next one would start with pointers to forms
    // that belonged to the previous one.
    AppMainForm = nullptr;
    AppDM = nullptr;
    AppBroken = nullptr;
  }
};

TEST_F(ApplicationObject, TheDefaultTitleIsTheExecutablesNameUpToItsFirstPoint) {
  // This suite's executable is vcl_tests; the first letter keeps its case.
  EXPECT_EQ(Application->Title(), "vcl_tests");
  Application->SetTitle("Мой инструмент"_cp);
  EXPECT_EQ(Application->Title(), "Мой инструмент"_cp);
  EXPECT_NE(Application->Handle(), nullptr);
}

TEST_F(ApplicationObject, CreateFormSetsTheReferenceBeforeOnCreateAndTheFirstFormIsTheMainForm) {
  Application->Initialize();
  Application->CreateForm(AppMainForm);
  Application->CreateForm(AppDM);
  ASSERT_NE(AppMainForm, nullptr);
  ASSERT_NE(AppDM, nullptr);
  // This single entry shows that the reference, the caption and the edit were all in place before
  // OnCreate ran, and that creating the data module logged nothing.
  EXPECT_EQ(Log, (std::vector<std::string>{"create main form: global set, caption Главен прозорец, edit loaded"}));
  EXPECT_EQ(Application->MainForm(), AppMainForm);
  EXPECT_EQ(AppMainForm->Owner(), Application);
  EXPECT_EQ(AppDM->Owner(), Application);
  EXPECT_TRUE(ws->HasView(AppMainForm));  // the main form's window exists, hidden
  EXPECT_FALSE(AppMainForm->Visible());
  // The parts belong to the module and not to Application, so they are freed along with it.
  EXPECT_EQ(AppDM->First->Owner(), AppDM);
}

TEST_F(ApplicationObject, RunShowsTheMainFormAndClosingItEndsTheLoopWithoutFreeingIt) {
  Application->CreateForm(AppMainForm);
  // Queued input is handled in order once Run is looping, so this action sees the form just after
  // Run has shown and focused it.
  ws->QueueAction([] {
    EXPECT_TRUE(AppMainForm->Visible());
    EXPECT_EQ(Screen->ActiveForm(), AppMainForm);
    EXPECT_TRUE(AppMainForm->edHost->Focused());
  });
  ws->QueueText("x");
  ws->QueueClick(AppMainForm->btnGo);  // its handler raises: the loop goes on
  ws->QueueCloseBox(AppMainForm);
  // Queued behind the close, so it has to stay undelivered: the loop ends with the main form.
  ws->QueueText("never delivered");
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  // Text counts one entry per character, and "never delivered" has 15.
  EXPECT_EQ(ws->PendingInput(), 15u);
  ASSERT_EQ(ws->MessageBoxes().size(), 1u);
  EXPECT_EQ(ws->MessageBoxes()[0].Caption, "vcl_tests");
  EXPECT_EQ(ws->MessageBoxes()[0].Text, "'abc' is not a valid integer value");
  EXPECT_EQ(ws->MessageBoxes()[0].Icon, TBoxIcon::Error);
  // The closed form is still listed and still exists, which is why its edit can be read after Run
  // has returned.
  EXPECT_EQ(Screen->FormCount(), 1);
  EXPECT_EQ(AppMainForm->edHost->Text(), "x");
}

TEST_F(ApplicationObject, AltF4AndTheQuitMessageEndTheLoopToo) {
  Application->CreateForm(AppMainForm);
  ws->QueueAltF4();
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  // Terminated is already true at this point, so the second half needs a new application object
  // for its check to mean anything.
  RecreateApplication();
  Application->CreateForm(AppMainForm);
  ws->QueueQuit();
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationObject, ShutDownMarksEverythingThenFreesNewestFirstWithOnDestroyBeforeTheModulesParts) {
  Application->CreateForm(AppMainForm);
  Application->CreateForm(AppDM);
  Log.clear();
  Application->Shutdown();
  // The module was created last and goes first, and its parts go in reverse order too. The main
  // form is already marked when the module's handler runs, although its destructor comes last.
  EXPECT_EQ(Log, (std::vector<std::string>{"destroy data module: parts alive, main form marked", "free Second",
                                           "free First", "free main form"}));
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(ApplicationObject, AnExceptionInOnDestroyIsShownAndTheShutDownGoesOn) {
  Application->CreateForm(AppDM);
  // Replaces the handler loaded with the module, so DataModuleDestroy adds no entry and only the
  // parts show up in the log.
  AppDM->OnDestroy = [](TObject*) { throw Exception("commit failed"); };
  Log.clear();
  Application->Shutdown();
  EXPECT_EQ(Log, (std::vector<std::string>{"free Second", "free First"}));
  ASSERT_EQ(ws->MessageBoxes().size(), 1u);
  EXPECT_EQ(ws->MessageBoxes()[0].Text, "commit failed");
}

TEST_F(ApplicationObject, AFailedCreationClearsTheReferenceAndSkipsOnDestroy) {
  EXPECT_THROW(Application->CreateForm(AppBroken), EAppClientError);
  EXPECT_EQ(AppBroken, nullptr);
  // Part was already built when the constructor of Client threw, so it is freed with the module.
  // No "destroy broken module" entry means that OnDestroy was skipped.
  EXPECT_EQ(Log, (std::vector<std::string>{"free Part"}));
  EXPECT_EQ(Application->ComponentCount(), 0);
  TAppNoResource* none = nullptr;
  EXPECT_THROW(Application->CreateForm(none), EResNotFound);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ApplicationObject, AFailedStartShowsTheApplicationErrorBoxAndEndsWithExitCode1) {
  // The exception leaves the body at the second CreateForm, so Run is not reached. RunProgram
  // turns it into the error box and the exit code.
  int exitCode = RunProgram([] {
    Application->Initialize();
    Application->CreateForm(AppMainForm);
    Application->CreateForm(AppBroken);
    Application->Run();
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(AppBroken, nullptr);
  ASSERT_EQ(ws->MessageBoxes().size(), 1u);
  const auto& box = ws->MessageBoxes()[0];
  EXPECT_EQ(box.Caption, "Application Error");
  // Only the class name and the start of the message are looked for, which leaves the rest of the
  // box's wording open.
  EXPECT_NE(box.Text.find("EAppClientError"), std::string::npos) << box.Text;
  EXPECT_NE(box.Text.find("InterBase library gds32.dll not found in the path."), std::string::npos) << box.Text;
  // The main window was never shown, and it is freed at the end.
  EXPECT_EQ(Log.back(), "free main form");
  EXPECT_TRUE(std::find(Log.begin(), Log.end(), "destroy broken module") == Log.end());
  EXPECT_TRUE(ws->ModalForms().empty());
}

TEST_F(ApplicationObject, ANormalRunEndsWithExitCode0AndTheExitRoutinesRunAfterTheShutDown) {
  // Exit routines run in reverse order of registration, so "exit 2" is expected before "exit 1".
  AddExitProc([] { Log.push_back("exit 1"); });
  AddExitProc([] { Log.push_back("exit 2"); });
  // Has to be queued beforehand, because RunProgram returns only after the loop has ended. No form
  // is named, as none exists yet.
  ws->QueueCloseBox();
  int exitCode = RunProgram([] {
    Application->Initialize();
    Application->CreateForm(AppMainForm);
    Application->CreateForm(AppDM);
    Application->Run();
  });
  EXPECT_EQ(exitCode, 0);
  // Guards the iterator arithmetic below: Log.end() - 3 is undefined for a shorter vector.
  ASSERT_GE(Log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(Log.end() - 3, Log.end()),
            (std::vector<std::string>{"free main form", "exit 2", "exit 1"}));
  EXPECT_TRUE(ws->MessageBoxes().empty());
}

TEST_F(ApplicationObject, TheDefaultHandlerIsSilentForEAbortAndOnExceptionReplacesTheBox) {
  // EAbort gives up an operation without telling the user, so no box appears. Other exceptions go
  // to OnException when it is assigned, and the box is then left out.
  Application->HandleException(Application, EAbort("Operation aborted"));
  EXPECT_TRUE(ws->MessageBoxes().empty());
  std::vector<std::string> seen;
  Application->OnException = [&](TObject*, const Exception& e) { seen.push_back(e.Message()); };
  Application->HandleException(Application, EConvertError("bad"));
  EXPECT_EQ(seen, (std::vector<std::string>{"bad"}));
  EXPECT_TRUE(ws->MessageBoxes().empty());
}

TEST_F(ApplicationObject, TaskWindowsAreDisabledAndEnabledAgainIfTheyStillExist) {
  // One form per case: a is visible and gets disabled, b is spared by its handle, hidden is not on
  // screen and is left alone, and disabled was switched off beforehand.
  auto* a = new TForm(Application);
  auto* b = new TForm(Application);
  auto* hidden = new TForm(Application);
  auto* disabled = new TForm(Application);
  a->Show();
  b->Show();
  disabled->Show();
  disabled->SetEnabled(false);
  TTaskWindowList list = DisableTaskWindows(b->Handle());
  EXPECT_FALSE(a->Enabled());
  EXPECT_TRUE(b->Enabled());
  EXPECT_FALSE(hidden->Visible());
  EXPECT_TRUE(hidden->Enabled());
  a->Free();
  EnableTaskWindows(list);  // a is gone: only what still exists is touched
  // Only what DisableTaskWindows itself switched off is restored, so a form that was disabled
  // before stays disabled.
  EXPECT_FALSE(disabled->Enabled());
  EXPECT_TRUE(b->Enabled());
  // A null list has to be accepted as meaning that there is nothing to restore.
  EnableTaskWindows(nullptr);
}

}  // namespace
