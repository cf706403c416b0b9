// The shell's browse boxes, built from Qt widgets. Each runs until the user closes it; neither
// blocks the application's other windows (whoever wants them blocked disables them).
#pragma once

#include "WidgetSet.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

// A tree of the file system from its root, with the home folder opened; a status line when the
// request's flags ask for one.
class TQtFolderBrowseBox final : public QDialog, public TFolderBrowseBox {
public:
  TQtFolderBrowseBox(const TFolderBrowseRequest& request, QWidget* owner);

  void SetStatusText(const AnsiString& text) override;
  void SetSelection(const AnsiString& path) override;
  // The folder that is selected now, as a local path; empty when none.
  QString SelectedPath() const;
  QTreeView* Tree() const { return FTree; }
  QLabel* StatusLine() const { return FStatus; }

private:
  void Select(const QString& path);
  void SelectionChanged();
  const TFolderBrowseRequest& FRequest;
  QFileSystemModel* FModel;
  QTreeView* FTree;
  QLabel* FStatus;
  QPushButton* FOk;
};

// The names of the request in a list, and those that its search finds while the box is open.
class TQtComputerBrowseBox final : public QDialog {
public:
  TQtComputerBrowseBox(const TComputerBrowseRequest& request, QWidget* owner);
  // The index in Names() of the name that is selected now; -1 when none.
  int SelectedIndex() const;
  // The names that the list shows now.
  const std::vector<AnsiString>& Names() const { return FNames; }
  QListWidget* List() const { return FList; }

private:
  void ShowNames(const std::vector<AnsiString>& names);
  QListWidget* FList;
  QPushButton* FOk;
  std::vector<AnsiString> FNames;
};

// Shows a box and runs the event loop until it is closed; true when it was accepted.
bool RunBox(QDialog& box);
