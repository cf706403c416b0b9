#include "QtBoxes.h"

#include "QtText.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr UINT kStatusTextFlag = 0x0004;  // the shell's BIF_STATUSTEXT

// Stacks the box above its owner without making it a child: the owner may go away while the box
// is open (the folder box leaves the application's windows working).
void StackAbove(QDialog& box, QWidget* owner) {
  // Of a fixed size, as the shell's classic boxes are: a window manager then offers no maximise.
  box.setFixedSize(box.size());
  if (!owner || !owner->isVisible()) return;
  box.winId();
  owner->winId();
  if (box.windowHandle() && owner->windowHandle()) box.windowHandle()->setTransientParent(owner->windowHandle());
  box.move(owner->frameGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
}

QLabel* TitleLabel(const AnsiString& title, QWidget* parent) {
  auto* label = new QLabel(QtText::ToQt(title), parent);
  label->setObjectName("Title");
  label->setVisible(!title.empty());
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

bool RunBox(QDialog& box) {
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, [&loop] { loop.quit(); });
  box.show();
  box.raise();
  box.activateWindow();
  if (box.isVisible()) loop.exec(QEventLoop::DialogExec);
  return box.result() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------------------------

TQtFolderBrowseBox::TQtFolderBrowseBox(const TFolderBrowseRequest& request, QWidget* owner)
    : FRequest(request) {
  setObjectName("FolderBrowseBox");
  setWindowTitle(QString::fromUtf8("Преглед за папка"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TitleLabel(request.Title, this));
  FStatus = new QLabel(this);
  FStatus->setObjectName("StatusText");
  FStatus->setTextFormat(Qt::PlainText);
  FStatus->setVisible(request.Flags & kStatusTextFlag);
  layout->addWidget(FStatus);

  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  FModel->setReadOnly(true);
  FModel->setRootPath(QString());
  FTree = new QTreeView(this);
  FTree->setObjectName("FolderTree");
  FTree->setModel(FModel);
  FTree->setHeaderHidden(true);
  for (int c = 1; c < FModel->columnCount(); ++c) FTree->hideColumn(c);
  FTree->setMinimumSize(320, 300);
  layout->addWidget(FTree, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOk = buttons->button(QDialogButtonBox::Ok);
  FOk->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отказ"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
  // Folders are read and sorted in the background: once a folder on the way to the selection
  // is read, the selection is brought into view again; other folders leave the view alone.
  connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
    const QString selected = SelectedPath();
    if (selected.isEmpty() || !(selected == folder || selected.startsWith(QDir(folder).filePath(QString())))) return;
    QTimer::singleShot(0, this, [this] {
      QModelIndex current = FTree->currentIndex();
      if (current.isValid()) FTree->scrollTo(current, QAbstractItemView::PositionAtCenter);
    });
  });

  // The tree opens at the home folder until the caller selects another.
  FTree->expand(FModel->index(QDir::rootPath()));
  Select(QDir::homePath());
  FOk->setEnabled(!SelectedPath().isEmpty());
  adjustSize();
  StackAbove(*this, owner);
}

void TQtFolderBrowseBox::SetStatusText(const AnsiString& text) { FStatus->setText(QtText::ToQt(text)); }

void TQtFolderBrowseBox::SetSelection(const AnsiString& path) { Select(QtText::ToQt(path)); }

void TQtFolderBrowseBox::Select(const QString& path) {
  QFileInfo info(path);
  if (path.isEmpty() || !info.isDir()) return;
  QModelIndex index = FModel->index(info.absoluteFilePath());
  if (!index.isValid()) return;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) FTree->expand(p);
  FTree->setCurrentIndex(index);
  FTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString TQtFolderBrowseBox::SelectedPath() const {
  QModelIndex index = FTree->currentIndex();
  if (!index.isValid() || !FModel->isDir(index)) return QString();
  return QDir::cleanPath(FModel->filePath(index));
}

void TQtFolderBrowseBox::SelectionChanged() {
  QString path = SelectedPath();
  FOk->setEnabled(!path.isEmpty());
  if (FRequest.OnSelectionChanged) FRequest.OnSelectionChanged(*this, QtText::FromQt(path));
}

// ---------------------------------------------------------------------------------------------

TQtComputerBrowseBox::TQtComputerBrowseBox(const TComputerBrowseRequest& request, QWidget* owner) {
  setObjectName("ComputerBrowseBox");
  setWindowTitle(QString::fromUtf8("Преглед за компютър"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TitleLabel(request.Title, this));
  FList = new QListWidget(this);
  FList->setObjectName("ComputerList");
  FList->setMinimumSize(320, 240);
  ShowNames(request.Computers);
  layout->addWidget(FList, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOk = buttons->button(QDialogButtonBox::Ok);
  FOk->setText("OK");
  FOk->setEnabled(false);
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отказ"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(FList, &QListWidget::itemSelectionChanged, this, [this] { FOk->setEnabled(SelectedIndex() >= 0); });
  connect(FList, &QListWidget::itemActivated, this, [this] {
    if (SelectedIndex() >= 0) accept();
  });
  adjustSize();
  StackAbove(*this, owner);

  // The network keeps answering while the box is open; the timer dies with the box.
  if (TComputerSearch* search = request.Search) {
    auto* timer = new QTimer(this);
    timer->setObjectName("ComputerSearchTimer");
    connect(timer, &QTimer::timeout, this, [this, search] {
      if (auto names = search->Poll()) ShowNames(*names);
    });
    timer->start(50);
  }
}

void TQtComputerBrowseBox::ShowNames(const std::vector<AnsiString>& names) {
  // Each name that is new goes in where it belongs, so the selection and the scrolling stay where
  // the user left them; names that went away go.
  std::size_t row = 0;
  for (const AnsiString& name : names) {
    if (row >= FNames.size() || FNames[row] != name) {
      FNames.insert(FNames.begin() + static_cast<std::ptrdiff_t>(row), name);
      FList->insertItem(static_cast<int>(row), QtText::ToQt(name));
    }
    ++row;
  }
  while (FNames.size() > row) {
    FNames.pop_back();
    delete FList->takeItem(static_cast<int>(FNames.size()));
  }
}

int TQtComputerBrowseBox::SelectedIndex() const {
  QListWidgetItem* item = FList->currentItem();
  return item && item->isSelected() ? FList->row(item) : -1;
}
