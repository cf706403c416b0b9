// The windows as a real window manager (openbox) sees them: the message dialog and the system
// boxes are dialogs transient for the window they belong to, offer no maximise, leave the taskbar
// to the program's one window, show their whole title, and speak the program's language.
#include "DemoForms.h"
#include "QtBoxes.h"
#include "QtTestSupport.h"

#ifdef VU_HAVE_NVLIB
#include "NVMiscDialog.h"
#endif

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace {

// What xprop reads of a window: each property as the text after its " = " or ": ".
std::map<QString, QString> WindowProperties(WId window, const QStringList& names) {
  QProcess xprop;
  xprop.start("xprop", QStringList{"-id", QString::number(window)} + names);
  std::map<QString, QString> props;
  if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
    ADD_FAILURE() << "xprop (package x11-utils) failed: " << xprop.readAllStandardError().toStdString();
    return props;
  }
  for (const QString& line : QString::fromUtf8(xprop.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    static const QRegularExpression form("^([A-Z_]+)\\([A-Z_]+\\)(?: =|:) ?(.*)$");
    QRegularExpressionMatch m = form.match(line.trimmed());
    if (m.hasMatch()) props[m.captured(1)] = m.captured(2);
  }
  return props;
}

QStringList Atoms(const QString& list) {
  QStringList atoms = list.split(',', Qt::SkipEmptyParts);
  for (QString& a : atoms) a = a.trimmed();
  return atoms;
}

// The window manager writes what it allows once it has framed the window.
std::map<QString, QString> ManagedProperties(WId window) {
  const QStringList names{"WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS",
                          "_NET_FRAME_EXTENTS"};
  std::map<QString, QString> props;
  const bool framed = QTest::qWaitFor(
      [&] {
        props = WindowProperties(window, names);
        return props.count("_NET_WM_ALLOWED_ACTIONS") && props.count("_NET_FRAME_EXTENTS");
      },
      5000);
  EXPECT_TRUE(framed) << "the window manager does not frame the window";
  return props;
}

// A dialog of `owner`: transient for it, of the dialog type, asking for neither minimise nor
// maximise. Openbox keeps its own minimise for every window, but a window of fixed size gets no
// maximise and no resizing from it.
void ExpectDialogOf(QWidget* window, QWidget* owner, bool fixedSize) {
  ASSERT_NE(window, nullptr);
  ASSERT_NE(owner, nullptr);
  std::map<QString, QString> props = ManagedProperties(window->winId());
  SCOPED_TRACE(window->windowTitle().toStdString());
  ASSERT_TRUE(props.count("WM_TRANSIENT_FOR")) << "no WM_TRANSIENT_FOR";
  EXPECT_EQ(props["WM_TRANSIENT_FOR"].section('#', 1).trimmed().toULongLong(nullptr, 16), owner->winId());
  QStringList types = Atoms(props["_NET_WM_WINDOW_TYPE"]);
  ASSERT_FALSE(types.isEmpty());
  EXPECT_EQ(types.first(), "_NET_WM_WINDOW_TYPE_DIALOG");
  // The Motif hints' functions: minimise 0x08, maximise 0x10; decorations: minimise 0x20, maximise 0x40.
  QStringList motif = Atoms(props["_MOTIF_WM_HINTS"]);
  ASSERT_GE(motif.size(), 3) << props["_MOTIF_WM_HINTS"].toStdString();
  const unsigned long flags = motif[0].toULong(nullptr, 16), functions = motif[1].toULong(nullptr, 16),
                      decorations = motif[2].toULong(nullptr, 16);
  EXPECT_TRUE(flags & 1) << "the window does not say which functions it has";
  EXPECT_EQ(functions & 0x18, 0u) << "asks for minimise or maximise";
  if (flags & 2) {
    EXPECT_EQ(decorations & 0x60, 0u) << "asks for minimise or maximise buttons";
  }
  QStringList actions = Atoms(props["_NET_WM_ALLOWED_ACTIONS"]);
  EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE"));
  if (fixedSize) {
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions.join(' ').toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_RESIZE")) << actions.join(' ').toStdString();
  }
}

// The windows that a taskbar lists: those that the window manager manages and that are no one's
// transient.
int TaskbarEntries() {
  std::map<QString, QString> root;
  QProcess xprop;
  xprop.start("xprop", {"-root", "_NET_CLIENT_LIST"});
  xprop.waitForFinished(10000);
  QString list = QString::fromUtf8(xprop.readAllStandardOutput()).section('#', 1);
  int entries = 0;
  for (const QString& id : Atoms(list))
    if (!WindowProperties(id.toULongLong(nullptr, 16), {"WM_TRANSIENT_FOR"}).count("WM_TRANSIENT_FOR")) ++entries;
  return entries;
}

// The window's caption bar as the screen shows it, frame borders included.
QImage CaptionBar(QWidget* window) {
  std::map<QString, QString> props = ManagedProperties(window->winId());
  QStringList extents = Atoms(props["_NET_FRAME_EXTENTS"]);
  if (extents.size() != 4) {
    ADD_FAILURE() << "no frame extents";
    return QImage();
  }
  const int left = extents[0].toInt(), right = extents[1].toInt(), top = extents[2].toInt();
  Settle();
  const QRect client(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QRect bar(client.left() - left, client.top() - top, client.width() + left + right, top);
  QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height()).toImage();
  shot.save(QString(VU_SCREENSHOT_DIR) + "/wm-caption-" + window->objectName() + ".png");
  return shot.convertToFormat(QImage::Format_RGB32);
}

// The title's text in a caption bar where it stands whole and centred: the run of columns around
// the middle whose pixels stand apart from their row's background, gaps narrower than a space
// between words included.
QImage TitleText(const QImage& bar) {
  if (bar.isNull()) return QImage();
  std::vector<bool> ink(static_cast<std::size_t>(bar.width()), false);
  for (int y = 2; y < bar.height() - 2; ++y) {
    std::map<QRgb, int> count;
    for (int x = 0; x < bar.width(); ++x) ++count[bar.pixel(x, y)];
    const QColor background(
        std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    for (int x = 0; x < bar.width(); ++x) {
      const QColor c = bar.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) > 150)
        ink[static_cast<std::size_t>(x)] = true;
    }
  }
  const int middle = bar.width() / 2;
  int first = middle, last = middle;
  auto inked = [&](int x) { return x >= 0 && x < bar.width() && ink[static_cast<std::size_t>(x)]; };
  for (int gap = 0, x = middle; x >= 0 && gap <= 8; --x) gap = inked(x) ? (first = x, 0) : gap + 1;
  for (int gap = 0, x = middle; x < bar.width() && gap <= 8; ++x) gap = inked(x) ? (last = x, 0) : gap + 1;
  if (!inked(first) || !inked(last)) return QImage();
  return bar.copy(first, 0, last - first + 1, bar.height());
}

// Whether `text` appears in `bar` pixel for pixel (within a little anti-aliasing noise).
bool ShowsWhole(const QImage& bar, const QImage& text) {
  if (bar.isNull() || text.isNull() || text.height() != bar.height()) return false;
  for (int x0 = 0; x0 + text.width() <= bar.width(); ++x0) {
    long diff = 0;
    for (int y = 0; y < text.height() && diff < 4000; ++y)
      for (int x = 0; x < text.width(); ++x) {
        const QRgb a = bar.pixel(x0 + x, y), b = text.pixel(x, y);
        diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    if (diff < 4000) return true;
  }
  return false;
}

// Runs `check` on the active form once a modal run has shown it, then ends the run with OK. The
// timer belongs to the caller's scope.
class TModalDriver {
public:
  explicit TModalDriver(std::function<void(TCustomForm*)> check) : FCheck(std::move(check)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Tick(); });
    FTimer.start();
    FClock.start();
  }
  ~TModalDriver() { EXPECT_TRUE(FDone) << "no modal form showed"; }

private:
  void Tick() {
    TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
    if (FClock.elapsed() > 20000) {
      FTimer.stop();
      if (form && form->Modal()) form->SetModalResult(mrCancel);
      return;
    }
    if (FDone || !form || !form->Modal()) return;
    FDone = true;
    FTimer.stop();
    FCheck(form);
    form->SetModalResult(mrOk);
  }
  std::function<void(TCustomForm*)> FCheck;
  QTimer FTimer;
  QElapsedTimer FClock;
  bool FDone = false;
};

class WindowManager : public ::testing::Test {
protected:
  void SetUp() override {
    FDemo = std::make_unique<TDemoForm>();
    FDemo->Form->Show();
    Owner = ws->Widget(FDemo->Form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner, 5000));
    Settle();
  }
  void TearDown() override {
    FDemo.reset();
    Settle();
  }
  TQtScope ws;
  std::unique_ptr<TDemoForm> FDemo;
  QWidget* Owner = nullptr;
};

#ifdef VU_HAVE_NVLIB
TEST_F(WindowManager, TheMessageDialogIsADialogOfItsFormWithItsWholeTitle) {
  const QString title = QString::fromUtf8("Информация");
  // The same title in a window wide enough for any caption bar: its text, whole.
  QImage whole;
  {
    QWidget wide;
    wide.setObjectName("wide");
    wide.setWindowTitle(title);
    wide.setFixedSize(600, 100);
    wide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wide.isActiveWindow(); }, 3000));
    whole = TitleText(CaptionBar(&wide));
  }
  ASSERT_GT(whole.width(), 20) << "no title text found in the wide window's caption bar";
  Settle();

  TModalDriver driver([&](TCustomForm* dialog) {
    QWidget* w = ws->Widget(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    EXPECT_EQ(w->windowTitle(), title);
    ExpectDialogOf(w, Owner, true);
    EXPECT_EQ(TaskbarEntries(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->isActiveWindow(); }, 3000));
    EXPECT_TRUE(ShowsWhole(CaptionBar(w), whole)) << "the caption bar cuts the title short";
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(VU_SCREENSHOT_DIR) + "/wm-dialog-information.png");
  });
  LocalizedMessageDlg("Успешно свързване!"_cp, mtInformation, {mbOK}, 0);
}
#endif

// A browse box as the window manager sees it, with the words of the system's own box; then closed.
void ExpectBrowseBox(QWidget* box, QWidget* owner, const char* title) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 5000));
  ExpectDialogOf(box, owner, true);
  EXPECT_EQ(TaskbarEntries(), 1);
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8(title));
  QStringList buttons;
  for (auto* b : box->findChildren<QAbstractButton*>()) buttons << b->text();
  EXPECT_EQ(buttons, (QStringList{"OK", QString::fromUtf8("Отказ")}));
  qobject_cast<QDialog*>(box)->reject();
}

TEST_F(WindowManager, TheBrowseBoxesAreDialogsOfTheActiveFormInBulgarian) {
  {
    TFolderBrowseRequest request;
    request.Owner = Application->Handle();
    request.Flags = 5;
    TBoxDriver driver("FolderBrowseBox", [&](QWidget* w) { ExpectBrowseBox(w, Owner, "Преглед за папка"); });
    ws->BrowseForFolder(request);
  }
  {
    TComputerBrowseRequest request;
    request.Owner = Application->Handle();
    request.Title = "Компютър на който е инсталиран сървера"_cp;
    TBoxDriver driver("ComputerBrowseBox", [&](QWidget* w) { ExpectBrowseBox(w, Owner, "Преглед за компютър"); });
    ws->BrowseForComputer(request);
  }
}

// Words of Qt's open box as Qt has them in English; none of them may show.
bool IsEnglishWord(const QString& text) {
  static const QStringList english{"Open", "&Open", "Cancel", "&Cancel", "Look in:", "File &name:", "File name:",
                                   "Files of type:", "All Files (*)", "Back", "Forward", "Parent Directory",
                                   "Create New Folder", "List View", "Detail View"};
  return english.contains(text);
}

TEST_F(WindowManager, TheOpenBoxIsADialogOfTheActiveFormAndSpeaksBulgarian) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  QFile file(temp.filePath("VMR2.exe"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TOpenFileRequest request;
  request.Owner = Application->Handle();
  request.InitialDir = QtText::FromQt(temp.path());
  TBoxDriver driver("OpenFileBox", [&](QWidget* w) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    ExpectDialogOf(w, Owner, false);
    EXPECT_EQ(TaskbarEntries(), 1);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Отваряне"));
    QStringList words;
    for (auto* l : w->findChildren<QLabel*>())
      if (l->isVisible()) words << l->text();
    for (auto* b : w->findChildren<QAbstractButton*>())
      if (b->isVisible() && !b->text().isEmpty()) words << b->text();
    for (auto* b : w->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text().isEmpty()) words << b->toolTip();
    EXPECT_TRUE(words.contains(QString::fromUtf8("Преглед на:"))) << words.join('|').toStdString();
    EXPECT_TRUE(words.contains(QString::fromUtf8("&Отваряне"))) << words.join('|').toStdString();
    for (const QString& word : words) EXPECT_FALSE(IsEnglishWord(word)) << word.toStdString();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(VU_SCREENSHOT_DIR) + "/wm-box-open.png");
    qobject_cast<QDialog*>(w)->reject();
  });
  EXPECT_FALSE(ws->OpenFileBox(request).has_value());
}

TEST_F(WindowManager, TheEditsMenuSpeaksBulgarian) {
  auto* line = qobject_cast<QLineEdit*>(ws->Widget(FDemo->Host));
  ASSERT_NE(line, nullptr);
  std::unique_ptr<QMenu> menu(line->createStandardContextMenu());
  QStringList words;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) words << a->text().section('\t', 0, 0);
  static const QStringList english{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
  EXPECT_TRUE(words.contains(QString::fromUtf8("&Отмяна"))) << words.join('|').toStdString();
  for (const QString& word : words) {
    EXPECT_FALSE(word.isEmpty());
    EXPECT_FALSE(english.contains(word)) << word.toStdString();
  }
}

}  // namespace
