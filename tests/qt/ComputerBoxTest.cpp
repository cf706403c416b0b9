// The computer box while the network answers: it shows before any name has come, takes each new
// list from its search while it is open, and keeps the user's selection on its name.
#include "Forms.h"
#include "QtBoxes.h"
#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QWindow>

namespace {

// Names that the test hands out stage by stage, as a network would.
class TStagedSearch : public TComputerSearch {
public:
  std::vector<AnsiString> Names;
  bool Changed = false;
  int Polls = 0;
  std::optional<std::vector<AnsiString>> Poll() override {
    ++Polls;
    if (!Changed) return std::nullopt;
    Changed = false;
    return Names;
  }
  bool Finished() const override { return false; }
  void Give(std::vector<AnsiString> names) {
    Names = std::move(names);
    Changed = true;
  }
};

QStringList Shown(QListWidget* list) {
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  return shown;
}

// Lets the box's own loop run until `ready` or five seconds have passed.
bool Until(const std::function<bool()>& ready) {
  QElapsedTimer clock;
  clock.start();
  while (!ready() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return ready();
}

TEST(QtComputerBox, ShowsAtOnceAndFillsWhileOpenKeepingTheSelection) {
  TQtScope ws;
  TStagedSearch search;
  TComputerBrowseRequest request;
  request.Owner = Application->Handle();
  request.Search = &search;
  bool shownEmpty = false, okWithoutChoice = true;
  QStringList first, second;
  QString selectedAfterInsert;
  {
    TBoxDriver driver("ComputerBrowseBox", [&](QWidget* w) {
      auto* box = static_cast<TQtComputerBrowseBox*>(qobject_cast<QDialog*>(w));
      // Painted before the network has given a single name.
      shownEmpty = box->windowHandle() && box->windowHandle()->isExposed() && box->List()->count() == 0;
      search.Give({"b.local", "d.local"});
      Until([&] { return box->List()->count() == 2; });
      first = Shown(box->List());
      QPushButton* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      okWithoutChoice = ok->isEnabled();
      box->List()->setCurrentRow(1);  // d.local
      search.Give({"a.local", "b.local", "c.local", "d.local"});
      Until([&] { return box->List()->count() == 4; });
      second = Shown(box->List());
      if (QListWidgetItem* item = box->List()->currentItem()) selectedAfterInsert = item->text();
      ClickAt(ok);
    });
    std::optional<AnsiString> chosen = ws->BrowseForComputer(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, "d.local");
  }
  EXPECT_TRUE(shownEmpty);
  EXPECT_FALSE(okWithoutChoice);
  EXPECT_EQ(first, (QStringList{"b.local", "d.local"}));
  EXPECT_EQ(second, (QStringList{"a.local", "b.local", "c.local", "d.local"}));
  EXPECT_EQ(selectedAfterInsert, "d.local");

  // A name that went away goes from the list, and the box stops polling once it is closed.
  {
    TBoxDriver driver("ComputerBrowseBox", [&](QWidget* w) {
      auto* box = static_cast<TQtComputerBrowseBox*>(qobject_cast<QDialog*>(w));
      search.Give({"a.local", "c.local"});
      Until([&] { return box->List()->count() == 2; });
      first = Shown(box->List());
      box->reject();
    });
    EXPECT_FALSE(ws->BrowseForComputer(request).has_value());
  }
  EXPECT_EQ(first, (QStringList{"a.local", "c.local"}));
  const int polls = search.Polls;
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(search.Polls, polls);
}

}  // namespace
