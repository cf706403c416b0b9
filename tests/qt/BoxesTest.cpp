// The system boxes on Qt's offscreen platform: the message box, the open box, the folder box and
// the computer box, each driven from inside its own loop.
#include "DemoForms.h"
#include "QtBoxes.h"
#include "QtTestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// Asks every button box below the given widget, because button() gives null for a button box that
// has no Ok button and the search has to go on to the next one. Null comes back when none has it;
// the tests use the result without checking it.
QPushButton* OkButton(QWidget* box) {
  for (auto* buttons : box->findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) return ok;
  return nullptr;
}

// Each test gets a new temporary folder that holds the nested folders Данни/Velmora2 and an empty
// file present.exe. The nesting matters: the folder box test starts in the inner folder and moves
// to its parent.
class QtBoxes : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes the test framework skip the test body, so no box opens on a
    // folder that could not be made.
    ASSERT_TRUE(FTemp.isValid());
    QDir(FTemp.path()).mkpath(QString::fromUtf8("Данни/Velmora2"));
    QFile file(FTemp.filePath("present.exe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // With no argument this is the folder itself, without a slash at its end. The name is UTF-8 as
  // in the source text and leaves as an AnsiString, the type that the requests take and the boxes
  // return, so one call serves for both input and expected value.
  AnsiString TempPath(const char* utf8 = "") const {
    QString p = FTemp.path();
    if (*utf8) p += "/" + QString::fromUtf8(utf8);
    return QtText::FromQt(p);
  }

  TQtScope ws;
  QTemporaryDir FTemp;
};

TEST_F(QtBoxes, TheMessageBoxShowsTheTextTitleAndIcon) {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The driver has to exist before the call that opens the box, since that call returns only after
  // the lambda has closed the box. What the lambda sees is copied into locals and compared
  // afterwards.
  TBoxDriver driver("MessageBox", [&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // Inside a lambda ASSERT_NE returns from the lambda only; the test itself goes on after it.
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  ws->ShowMessageBox(Application->Handle(), "Грешка"_cp, "Файлът не съществува!"_cp, TBoxIcon::Error);
  EXPECT_EQ(title, QString::fromUtf8("Грешка"));
  EXPECT_EQ(text, QString::fromUtf8("Файлът не съществува!"));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtBoxes, TheOpenBoxTakesATypedNameThatDoesNotExistAndOffersTheLastNameAgain) {
  TOpenFileRequest request;
  request.Owner = Application->Handle();
  request.InitialDir = TempPath();
  {
    // The inner block ends this driver before the next one is made for a box of the same kind.
    TBoxDriver driver("OpenFileBox", [&](QWidget* w) {
      // "fileNameEdit" is the object name of the line edit in Qt's own file dialog, so this
      // look-up depends on the box being that widget and not a native one.
      auto* name = w->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromUtf8("нов файл.exe"));
      qobject_cast<QDialog*>(w)->accept();
    });
    std::optional<AnsiString> chosen = ws->OpenFileBox(request);
    ASSERT_TRUE(chosen.has_value());
    // The typed name had no folder, so it is completed with the folder the box was opened in.
    EXPECT_EQ(*chosen, TempPath("нов файл.exe"));
  }
  // The caller passes the name chosen last: the box opens in its folder with it typed in.
  request.InitialDir.clear();
  // InitialDir is empty now, so the folder can come only from the path in FileName. That path is
  // split: "present.exe" goes into the edit and the rest becomes the box's folder.
  request.FileName = TempPath("present.exe");
  QString offered, folder;
  {
    TBoxDriver driver("OpenFileBox", [&](QWidget* w) {
      auto* box = qobject_cast<QFileDialog*>(w);
      offered = box->findChild<QLineEdit*>("fileNameEdit")->text();
      folder = box->directory().absolutePath();
      box->reject();
    });
    EXPECT_FALSE(ws->OpenFileBox(request).has_value());
  }
  EXPECT_EQ(offered, "present.exe");
  // Both paths are taken through QDir's absolutePath(), so they are compared in the same spelling.
  EXPECT_EQ(folder, QDir(FTemp.path()).absolutePath());
}

TEST_F(QtBoxes, TheOpenDialogRemembersTheNameChosen) {
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(TempPath());
  // The filter is a row of description and pattern pairs divided by bars: four parts make two Qt
  // filters. "*.*" is expected to arrive as "*", because in a Qt pattern it would leave out names
  // without a dot.
  dialog.SetFilter("Програми|*.exe|Всички|*.*"_cp);
  QStringList filters;
  {
    TBoxDriver driver("OpenFileBox", [&](QWidget* w) {
      auto* box = qobject_cast<QFileDialog*>(w);
      filters = box->nameFilters();
      box->selectFile(FTemp.filePath("present.exe"));
      qobject_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(dialog.Execute());
  }
  EXPECT_EQ(filters, (QStringList{QString::fromUtf8("Програми (*.exe)"), QString::fromUtf8("Всички (*)")}));
  // The name must outlast the box: it is read from the dialog after Execute has returned.
  EXPECT_EQ(dialog.FileName(), TempPath("present.exe"));
}

TEST_F(QtBoxes, TheFolderBoxShowsTheStatusAndSelectionThatTheCallerSets) {
  TFolderBrowseRequest request;
  request.Owner = Application->Handle();
  request.Title = "Изберете папка"_cp;
  request.Flags = 5;  // only file-system folders, with a status line
  const AnsiString preselected = TempPath("Данни/Velmora2");
  // The caller sets the status and the selection through this callback and not through fields of
  // the request. The driver's lambda reads both back, so the callback has to run before it. It
  // holds preselected by reference, which therefore has to live until BrowseForFolder returns.
  request.OnInitialized = [&](TFolderBrowseBox& box) {
    box.SetStatusText(preselected);
    box.SetSelection(preselected);
  };
  std::vector<AnsiString> moves;
  request.OnSelectionChanged = [&](TFolderBrowseBox&, const AnsiString& path) { moves.push_back(path); };
  QString status, title, current;
  TBoxDriver driver("FolderBrowseBox", [&](QWidget* w) {
    // qobject_cast proves only that this is a QDialog. The step down to the box's own class is
    // unchecked and rests on the driver having been given the right kind of box.
    auto* box = static_cast<TQtFolderBrowseBox*>(qobject_cast<QDialog*>(w));
    status = box->StatusLine()->text();
    title = box->findChild<QLabel*>("Title")->text();
    current = box->SelectedPath();
    EXPECT_TRUE(OkButton(box)->isEnabled());
    // Drops whatever was reported while the box opened and took its preselection, so that only the
    // user's move is counted: from Данни/Velmora2 to Данни, one entry.
    moves.clear();
    // The user moves the selection up one folder and chooses it.
    box->Tree()->setCurrentIndex(box->Tree()->currentIndex().parent());
    box->accept();
  });
  std::optional<AnsiString> chosen = ws->BrowseForFolder(request);
  EXPECT_EQ(status, QtText::ToQt(preselected));
  EXPECT_EQ(title, QString::fromUtf8("Изберете папка"));
  EXPECT_EQ(current, QtText::ToQt(preselected));
  EXPECT_EQ(moves, std::vector<AnsiString>{TempPath("Данни")});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, TempPath("Данни"));
}

TEST_F(QtBoxes, TheFolderBoxStartsAtTheHomeFolderAndLeavesTheFormsWorking) {
  TDemoForm f;
  f.Form->Show();
  Settle();
  int connects = 0;
  f.Connect->OnClick = [&](TObject*) { ++connects; };
  TFolderBrowseRequest request;
  request.Owner = Application->Handle();
  // The other folder tests pass 5, which is 1 + 4; without the 4 the status line stays hidden.
  request.Flags = 1;  // no status line
  // Starts as true, the opposite of what is expected, so the test also fails if the lambda never
  // runs.
  bool statusShown = true;
  QString current;
  TBoxDriver driver("FolderBrowseBox", [&](QWidget* w) {
    auto* box = static_cast<TQtFolderBrowseBox*>(qobject_cast<QDialog*>(w));
    statusShown = box->StatusLine()->isVisible();
    current = box->SelectedPath();
    // The box is modal to the application's window only: the form's handlers still run.
    ClickAt(ws->Widget(f.Connect));
    box->reject();
  });
  EXPECT_FALSE(ws->BrowseForFolder(request).has_value());
  EXPECT_FALSE(statusShown);
  // The request has no OnInitialized, so nothing sets a selection and the box's own starting
  // folder shows.
  EXPECT_EQ(current, QDir::homePath());
  EXPECT_EQ(connects, 1);
}

TEST_F(QtBoxes, TheComputerBoxListsTheNamesOfTheRequest) {
  TComputerBrowseRequest request;
  request.Owner = Application->Handle();
  request.Title = "Компютър на който е инсталиран сървера"_cp;
  request.Computers = {"SERVER1", "Сървър-2"_cp, "db.local"};
  QStringList shown;
  // Starts as true so that only a look at the real button can turn it false.
  bool okBeforeChoice = true;
  {
    TBoxDriver driver("ComputerBrowseBox", [&](QWidget* w) {
      auto* box = static_cast<TQtComputerBrowseBox*>(qobject_cast<QDialog*>(w));
      for (int i = 0; i < box->List()->count(); ++i) shown << box->List()->item(i)->text();
      okBeforeChoice = OkButton(box)->isEnabled();
      box->List()->setCurrentRow(1);
      // A disabled button ignores a click, so a chosen name coming back also proves that selecting
      // row 1 enabled Ok.
      ClickAt(OkButton(box));
    });
    std::optional<AnsiString> chosen = ws->BrowseForComputer(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, "Сървър-2"_cp);
  }
  EXPECT_EQ(shown, (QStringList{"SERVER1", QString::fromUtf8("Сървър-2"), "db.local"}));
  EXPECT_FALSE(okBeforeChoice);
  {
    TBoxDriver driver("ComputerBrowseBox", [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(ws->BrowseForComputer(request).has_value());
  }
  request.Computers.clear();
  {
    TBoxDriver driver("ComputerBrowseBox", [](QWidget* w) {
      EXPECT_FALSE(OkButton(w)->isEnabled());
      // accept() goes past the disabled Ok button, so the box itself must answer with no value
      // when no row is selected.
      qobject_cast<QDialog*>(w)->accept();  // Enter with nothing chosen
    });
    EXPECT_FALSE(ws->BrowseForComputer(request).has_value());
  }
}

// Code page 1251 has neither Ü nor these Greek letters. QtText::FromQt would put "?" in their
// place, which would name a different file, so the boxes are expected to throw instead, and the
// error has to reach the caller of the blocking call.
TEST_F(QtBoxes, NamesThatCodePage1251CannotHoldLeaveTheBoxesAsAnEncodingError) {
  ASSERT_TRUE(QDir(FTemp.path()).mkpath(QString::fromUtf8("Ελληνικά")));
  TOpenFileRequest open;
  open.Owner = Application->Handle();
  open.InitialDir = TempPath();
  {
    TBoxDriver driver("OpenFileBox", [&](QWidget* w) {
      w->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromUtf8("Überblick.exe"));
      qobject_cast<QDialog*>(w)->accept();
    });
    EXPECT_THROW(ws->OpenFileBox(open), EEncodingError);
  }
  TFolderBrowseRequest folder;
  folder.Owner = Application->Handle();
  folder.Flags = 5;
  const QString greek = FTemp.filePath(QString::fromUtf8("Ελληνικά"));
  TBoxDriver driver("FolderBrowseBox", [&](QWidget* w) {
    auto* box = static_cast<TQtFolderBrowseBox*>(qobject_cast<QDialog*>(w));
    auto* model = qobject_cast<QFileSystemModel*>(box->Tree()->model());
    ASSERT_NE(model, nullptr);
    // The folder is selected by its QString path through the model, since an AnsiString in code
    // page 1251 could not name it in the request.
    box->Tree()->setCurrentIndex(model->index(greek));
    box->accept();
  });
  EXPECT_THROW(ws->BrowseForFolder(folder), EEncodingError);
}

}  // namespace
