// Real windows under an X server and a window manager of the suite's own: a form with every kind
// of control, the message dialogs and each system box, saved as screenshots in their window
// manager's frames for anyone to look at, and checked in code that no caption is cut short.
#include "DemoForms.h"
#include "QtBoxes.h"
#include "QtLanguage.h"
#include "QtTestSupport.h"
#include "XvfbServer.h"

#ifdef VU_HAVE_NVLIB
#include "NVMiscDialog.h"
#endif
#ifdef VU_HAVE_UPLOADER
#include "MainFrm.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <memory>

namespace {

// Borrowed from the environment below, which owns the server. It is set from SetUp to TearDown,
// and Shoot reads the display's name through it.
TXvfbServer* gServer = nullptr;

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so one X
// server and one application serve the whole suite.
class XvfbEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    try {
      FServer = std::make_unique<TXvfbServer>();
    } catch (const std::exception& e) {
      // FAIL returns from SetUp, so no application is made without a server. GoogleTest runs no
      // test after a fatal failure here.
      FAIL() << "the real-window tests need an X server: " << e.what();
    }
    gServer = FServer.get();
    // QApplication reads both variables in its constructor, so they must be set before it is made.
    qputenv("DISPLAY", QByteArray::fromStdString(FServer->Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // QApplication keeps references to argc and argv for its whole life, so they are static
    // instead of locals of SetUp.
    static int argc = 1;
    static char name[] = "qt_screenshot_tests";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
    // Qt's words as the program shows them.
    ASSERT_TRUE(QtLanguage::Install(*FApp)) << "Qt's Bulgarian translations are missing (package qt6-translations-l10n)";
    // Emptying the folder first keeps pictures of an earlier run from passing for this run's.
    QDir(VU_SCREENSHOT_DIR).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(VU_SCREENSHOT_DIR));
  }
  void TearDown() override {
    // The order matters: stray timers need the application's event dispatcher, and the application
    // must close its connection before the X server goes away.
    FireStrayTimers();
    FApp.reset();
    gServer = nullptr;
    FServer.reset();
  }

private:
  std::unique_ptr<TXvfbServer> FServer;
  std::unique_ptr<QApplication> FApp;
};
// Registration has to happen before the tests run, so a namespace-scope initialiser does it.
// GoogleTest takes ownership of the environment, and the pointer is not used again.
[[maybe_unused]] ::testing::Environment* const gXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

QString ShotPath(const QString& name) { return QString(VU_SCREENSHOT_DIR) + "/" + name + ".png"; }

// The window in the window manager's frame, and the whole screen, as the X server shows them.
void Shoot(QWidget* window, const QString& name) {
  // A failed ASSERT leaves only Shoot, not the test that called it.
  ASSERT_NE(window, nullptr);
  // QProcess::execute blocks without running Qt's event loop, so painting has to be finished
  // before import starts.
  Settle();
  const QString display = QString::fromStdString(gServer->Display());
  // Given a window id, import takes that window at once instead of waiting for a mouse pick, and
  // -frame adds the window manager's frame.
  QStringList framed{"-display", display, "-frame", "-window", QString::number(window->winId()), ShotPath(name)};
  EXPECT_EQ(QProcess::execute("import", framed), 0) << "ImageMagick's import failed for " << name.toStdString();
  // The name "form" thus yields two files, form.png and form-screen.png.
  QStringList args{"-display", display, "-window", "root", ShotPath(name + "-screen")};
  EXPECT_EQ(QProcess::execute("import", args), 0) << "ImageMagick's import failed for " << name.toStdString();
}

// A null widget gives false, so callers can pass the result of a failed lookup straight in.
bool WaitExposed(QWidget* w) { return w && QTest::qWaitForWindowExposed(w, 5000); }

class QtScreenshots : public ::testing::Test {
protected:
  // As a fixture member it outlives the locals of a test body, so a demo form is destroyed while
  // its widget set is still installed.
  TQtScope ws;
};

TEST_F(QtScreenshots, AFormWithEveryKindOfControl) {
  TDemoForm f;
  f.Form->Show();
  QWidget* window = ws->Widget(f.Form);
  ASSERT_TRUE(WaitExposed(window));
  Settle();
  EXPECT_EQ(CutCaptions(*ws, f.Form), std::vector<std::string>{});
  Shoot(window, "form");

  // On screen the glyph's background is the button's own: neither the magenta nor the black of
  // the bitmaps shows.
  QImage shot = window->grab().toImage();
  // The lower left corner of the centred icon is a background pixel of the glyph. A grab is
  // measured in device pixels, so widget coordinates are multiplied by the pixel ratio: at ratio
  // 2, (10, 20) is read at (20, 40).
  for (TSpeedButton* b : {f.PickFolder, f.PickComputer}) {
    auto* tool = qobject_cast<QToolButton*>(ws->Widget(b));
    QRect icon(QPoint(), tool->iconSize());
    icon.moveCenter(tool->rect().center());
    QPoint corner = tool->mapTo(window, icon.bottomLeft()) * window->devicePixelRatio();
    QColor seen = shot.pixelColor(corner);
    EXPECT_NE(seen, QColor(255, 0, 255)) << b->Name();
    EXPECT_NE(seen, QColor(0, 0, 0)) << b->Name();
    // The reference is a point just inside the button's left edge at half height, so the
    // comparison holds under any theme's colours.
    EXPECT_EQ(seen, shot.pixelColor(tool->mapTo(window, QPoint(1, tool->height() / 2)) * window->devicePixelRatio()))
        << b->Name();
  }

  // The hint shows under the mouse.
  auto* pick = qobject_cast<QToolButton*>(ws->Widget(f.PickComputer));
  QTest::mouseMove(pick);
  // Sending the help event directly spares the test the delay that Qt keeps before it shows a tool
  // tip.
  QHelpEvent help(QEvent::ToolTip, pick->rect().center(), pick->mapToGlobal(pick->rect().center()));
  QApplication::sendEvent(pick, &help);
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("Изберете компютър, където се намира базата данни"));
  Shoot(window, "form-hint");
  QToolTip::hideText();
}

// Text is UTF-8 and is converted before the model gets it. Name serves both as the trace label and
// as the screenshot's file name.
struct DialogCase {
  const char* Name;
  const char* Text;
  TMsgDlgType Kind;
  TMsgDlgButtons Buttons;
};

TEST_F(QtScreenshots, MessageDialogsOfEveryKind) {
  TDemoForm f;  // the window that the dialogs stand in front of
  f.Form->Show();
  ASSERT_TRUE(WaitExposed(ws->Widget(f.Form)));
  const DialogCase cases[] = {
      {"dialog-warning", "Внимание: файлът ще бъде заменен.", mtWarning, {mbOK}},
      {"dialog-error", "Файлът не съществува!", mtError, {mbOK}},
      {"dialog-information", "Успешно свързване!", mtInformation, {mbOK}},
      {"dialog-confirmation", "Файлът \"VMR2.exe\" не е намерен в базата данни. Да бъде ли добавен?", mtConfirmation,
       {mbYes, mbNo}},
      {"dialog-all-buttons", "Всички бутони.", mtCustom,
       {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool shown = false;
    // The call that shows the dialog blocks, so the work is armed beforehand and runs inside the
    // modal loop. An ASSERT that fails in it leaves only the lambda, and then giveUp ends the
    // dialog.
    TTestTimer shoot(100, [&] {
      TCustomForm* dialog = Screen->ActiveForm();
      ASSERT_NE(dialog, nullptr);
      ASSERT_NE(dialog, f.Form);
      shown = true;
      QWidget* w = ws->Widget(dialog);
      ASSERT_TRUE(WaitExposed(w));
      EXPECT_EQ(CutCaptions(*ws, dialog), std::vector<std::string>{});
      if (c.Kind != mtCustom) {
        auto* image = w->findChild<QLabel*>("Image");
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->pixmap().isNull());
      }
      Shoot(w, c.Name);
      // Setting the result ends the modal run without a click, so it also works for the dialog
      // that has only Yes and No.
      dialog->SetModalResult(mrOk);
    });
    TTestTimer giveUp(10000, [] {
      if (Screen->ActiveForm()) Screen->ActiveForm()->SetModalResult(mrCancel);
    });
#ifdef VU_HAVE_NVLIB
    // This call builds and frees its own dialog, which is why the timer finds the form through
    // Screen.
    LocalizedMessageDlg(Utf8ToAnsi(c.Text), c.Kind, c.Buttons, 0);
#else
    std::unique_ptr<TForm> dialog(CreateMessageDialog(Utf8ToAnsi(c.Text), c.Kind, c.Buttons));
    dialog->ShowModal();
#endif
    EXPECT_TRUE(shown);
  }
}

TEST_F(QtScreenshots, TheSystemBoxes) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  QDir(temp.path()).mkpath(QString::fromUtf8("Velmora2/Данни"));
  for (const char* name : {"VMR2.exe", "readme.txt", "Отчет.pdf"}) {
    QFile file(temp.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  {
    TOpenFileRequest request;
    request.Owner = Application->Handle();
    request.FileName = QtText::FromQt(temp.filePath("VMR2.exe"));
    // The driver must exist before the blocking call. Its destructor, at the end of this block,
    // fails the test if the box never showed.
    TBoxDriver driver("OpenFileBox", [](QWidget* w) {
      Shoot(w, "box-open");
      qobject_cast<QDialog*>(w)->reject();
    });
    ws->OpenFileBox(request);
  }
  {
    TFolderBrowseRequest request;
    request.Owner = Application->Handle();
    request.Flags = 5;
    const AnsiString folder = QtText::FromQt(temp.filePath(QString::fromUtf8("Velmora2/Данни")));
    request.OnInitialized = [&](TFolderBrowseBox& box) {
      box.SetStatusText(folder);
      box.SetSelection(folder);
    };
    TBoxDriver driver("FolderBrowseBox", [](QWidget* w) {
      // The tree reads its folders in the background and then shows the selection.
      auto* tree = static_cast<TQtFolderBrowseBox*>(qobject_cast<QDialog*>(w))->Tree();
      // Without a current item visualRect is empty and contains() is false, so the wait also
      // covers the time before the selection exists. A timeout is reported, yet the box is still
      // closed below.
      EXPECT_TRUE(QTest::qWaitFor(
          [tree] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); }, 5000));
      Shoot(w, "box-folder");
      qobject_cast<QDialog*>(w)->reject();
    });
    ws->BrowseForFolder(request);
  }
  {
    TComputerBrowseRequest request;
    request.Owner = Application->Handle();
    request.Title = "Компютър на който е инсталиран сървера"_cp;
    request.Computers = {"DBSERVER", "Счетоводство"_cp, "velmora-test.local"};
    TBoxDriver driver("ComputerBrowseBox", [](QWidget* w) {
      Shoot(w, "box-computer");
      qobject_cast<QDialog*>(w)->reject();
    });
    ws->BrowseForComputer(request);
  }
  {
    TBoxDriver driver("MessageBox", [](QWidget* w) {
      Shoot(w, "box-message");
      qobject_cast<QDialog*>(w)->accept();
    });
    ws->ShowMessageBox(Application->Handle(), "Application Error",
                       "Exception EFOpenError in module VMR2AppUpdater.\nCannot open file \"VMR2.exe\".",
                       TBoxIcon::Error);
  }
}

#ifdef VU_HAVE_UPLOADER
TEST_F(QtScreenshots, TheUploadersWindow) {
  MainForm = TForm::Create<TMainForm>(Application);
  TMainForm* form = MainForm;
  form->Show();
  QWidget* window = ws->Widget(form);
  ASSERT_TRUE(WaitExposed(window));
  EXPECT_EQ(CutCaptions(*ws, form), std::vector<std::string>{});
  Shoot(window, "uploader");
  form->Free();
  // The global is cleared so that it does not keep pointing at the freed form.
  MainForm = nullptr;
}
#endif

}  // namespace
