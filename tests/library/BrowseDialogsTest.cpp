// The computer and folder pickers through the widget set without windows, over the shell's
// browse boxes and a network of our own making.
#include "NVBrowseComputerDialog.h"
#include "NVBrowseFolderDialog.h"

#include "Forms.h"
#include "Graphics.h"
#include "HeadlessWidgetSet.h"
#include "Libraries.h"
#include "Resources.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Answers from two public fields, so a test changes the network by plain assignment before it
// calls Execute.
class TFakeNetwork : public TNetworkComputerSource {
public:
  bool IsAvailable = true;
  std::vector<AnsiString> Names;
  bool Available() override { return IsAvailable; }
  std::vector<AnsiString> Computers() override { return Names; }
};

// The headless boxes, watched: whether the main window was enabled while a box was open, what
// the folder callback did to the box, and a chance to raise inside the box.
class TWatchingWidgetSet : public THeadlessWidgetSet {
public:
  // Null until SetUp has shown the form. Inside records no window state as long as it is null.
  TCustomForm* MainWindow = nullptr;
  // Gets one entry for each box opened, computer or folder, in the order of opening. An empty
  // vector therefore proves that no box was opened at all.
  std::vector<bool> MainWindowEnabled;
  // Runs before the headless box takes over. If it raises, the base class is never called, so that
  // box is not recorded and a queued answer stays in the queue.
  std::function<void()> InsideBox;
  std::vector<std::string> BoxLog;  // "status <text>", "select <path>", "changed <path>"

  std::optional<AnsiString> BrowseForComputer(const TComputerBrowseRequest& request) override {
    Inside();
    return THeadlessWidgetSet::BrowseForComputer(request);
  }
  std::optional<AnsiString> BrowseForFolder(const TFolderBrowseRequest& request) override {
    Inside();
    // The request is const, so the logging callbacks go into a copy. Everything else in it reaches
    // the headless box as the picker filled it in.
    TFolderBrowseRequest watched = request;
    // A callback is wrapped only when the picker set one. Wrapping an empty one would make the box
    // call an empty std::function, which throws. The lambda keeps its own copy of the request, as
    // it also has to call the picker's original callback.
    if (request.OnInitialized)
      watched.OnInitialized = [this, request](TFolderBrowseBox& box) {
        // Lives only as long as this one callback, so the picker's callback must not keep the
        // reference to the box.
        TLoggingBox logging(box, BoxLog);
        request.OnInitialized(logging);
      };
    if (request.OnSelectionChanged)
      watched.OnSelectionChanged = [this, request](TFolderBrowseBox& box, const AnsiString& path) {
        // Logged before the picker's callback runs, so whatever the picker does in response
        // follows its "changed" line in BoxLog.
        BoxLog.push_back("changed " + path);
        TLoggingBox logging(box, BoxLog);
        request.OnSelectionChanged(logging, path);
      };
    return THeadlessWidgetSet::BrowseForFolder(watched);
  }

private:
  // Logs each call and then forwards it, so the headless box still records the status text and the
  // selection that the tests read from FolderBoxes(). It holds references to the box and the log
  // and owns neither.
  class TLoggingBox : public TFolderBrowseBox {
  public:
    TLoggingBox(TFolderBrowseBox& box, std::vector<std::string>& log) : FBox(box), FLog(log) {}
    void SetStatusText(const AnsiString& text) override {
      // An empty text still leaves a line, "status " with its trailing blank, so a test can tell a
      // cleared status line from one that was never set.
      FLog.push_back("status " + text);
      FBox.SetStatusText(text);
    }
    void SetSelection(const AnsiString& path) override {
      FLog.push_back("select " + path);
      FBox.SetSelection(path);
    }

  private:
    TFolderBrowseBox& FBox;
    std::vector<std::string>& FLog;
  };

  // Records the window state first, so that a hook that raises cannot lose the entry for its box.
  void Inside() {
    if (MainWindow) MainWindowEnabled.push_back(MainWindow->Enabled());
    if (InsideBox) InsideBox();
  }
};

// Installs the watching widget set and the fake network around each test and gives it a visible
// main window. TearDown checks what holds for all these tests, however a picker ended: no item
// list left over, the main window enabled, and no fault noted by the widget set.
class BrowseDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before the form is created, so that the form gets its views from Boxes.
    FPreviousWidgetSet = SetWidgetSet(&Boxes);
    FPreviousSource = SetNetworkComputerSource(&Network);
    MainWindow = new TForm(Application);
    MainWindow->Show();
    Boxes.MainWindow = MainWindow;
    // Taken last, so that the comparison in TearDown counts only the lists made after the setup.
    FLiveLists = LiveItemListCount();
  }
  void TearDown() override {
    EXPECT_EQ(LiveItemListCount(), FLiveLists) << "an item list was left unreleased";
    // A picker that disables the windows around its box has to enable them again on each way out:
    // a choice, a cancel or an exception.
    EXPECT_TRUE(MainWindow->Enabled());
    MainWindow->Free();  // while its views are still the watching widget set's
    EXPECT_TRUE(Boxes.Faults().empty());
    // Puts back the source from before SetUp, whichever one a test has installed since. Tests that
    // set their own source therefore need not restore it.
    SetNetworkComputerSource(FPreviousSource);
    SetWidgetSet(FPreviousWidgetSet);
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  THeadlessScope Scope;  // a fresh application; its widget set is replaced by the watching one
  TWatchingWidgetSet Boxes;
  TFakeNetwork Network;
  TForm* MainWindow = nullptr;

private:
  // What SetUp replaced. These pointers are only kept for putting back and are not owned here.
  TWidgetSet* FPreviousWidgetSet = nullptr;
  TNetworkComputerSource* FPreviousSource = nullptr;
  int FLiveLists = 0;
};

// --- The computer picker

TEST_F(BrowseDialogs, ComputerPickerGivesTheChosenName) {
  Network.Names = {"ACCOUNTING", "сървър"_cp};
  // Not deleted in the test: the main window is its owner and frees it in TearDown. The other
  // tests keep their pickers on the stack.
  auto* picker = new TNVBrowseComputerDialog(MainWindow);
  picker->SetCaption("Изберете компютър"_cp);
  Boxes.QueueComputerAnswer("сървър"_cp);
  EXPECT_TRUE(picker->Execute());
  EXPECT_EQ(picker->ComputerName(), "сървър"_cp);

  ASSERT_EQ(Boxes.ComputerBoxes().size(), 1u);
  const TComputerBrowseRequest& box = Boxes.ComputerBoxes()[0];
  // The box belongs to the application's handle, not to the main window that owns the picker
  // component.
  EXPECT_EQ(box.Owner, Application->Handle());
  EXPECT_EQ(box.Title, "Изберете компютър"_cp);
  EXPECT_EQ(box.Flags, BIF_BROWSEFORCOMPUTER);
  EXPECT_EQ(box.Computers, Network.Names);
  // One box was opened, and the main window was disabled at that moment.
  EXPECT_EQ(Boxes.MainWindowEnabled, std::vector<bool>{false});
}

// Opens three boxes: cancelled with no name yet, answered with PC1, and cancelled again. Only the
// answered one may write ComputerName.
TEST_F(BrowseDialogs, ComputerPickerCancelledKeepsTheNameItHad) {
  TNVBrowseComputerDialog picker(MainWindow);
  Boxes.QueueComputerAnswer(std::nullopt);
  EXPECT_FALSE(picker.Execute());
  EXPECT_EQ(picker.ComputerName(), "");

  // Answers are used up in the order they were queued, one for each box.
  Boxes.QueueComputerAnswer(AnsiString("PC1"));
  Boxes.QueueComputerAnswer(std::nullopt);
  EXPECT_TRUE(picker.Execute());
  EXPECT_FALSE(picker.Execute());
  EXPECT_EQ(picker.ComputerName(), "PC1");
  EXPECT_EQ(Boxes.MainWindowEnabled, (std::vector<bool>{false, false, false}));
}

TEST_F(BrowseDialogs, ComputerPickerWithoutANetworkShowsNothing) {
  Network.IsAvailable = false;
  TNVBrowseComputerDialog picker(MainWindow);
  // Counts the updates of Enabled instead of reading the property. A window that was disabled and
  // enabled again would read as enabled at the end, but the count would have grown.
  int enabledChanges = Scope->Updates(MainWindow, TViewProperty::Enabled);
  EXPECT_FALSE(picker.Execute());
  // Without a network, Execute has to return before it opens a box or touches a window.
  EXPECT_TRUE(Boxes.ComputerBoxes().empty());
  EXPECT_TRUE(Boxes.MainWindowEnabled.empty());
  EXPECT_EQ(Boxes.Updates(MainWindow, TViewProperty::Enabled), enabledChanges) << "a window was disabled";
  EXPECT_EQ(picker.ComputerName(), "");
}

TEST_F(BrowseDialogs, ComputerPickerWithAnEmptyCaptionShowsAnEmptyTitle) {
  TNVBrowseComputerDialog picker(MainWindow);
  Boxes.QueueComputerAnswer(std::nullopt);
  picker.Execute();
  ASSERT_EQ(Boxes.ComputerBoxes().size(), 1u);
  EXPECT_EQ(Boxes.ComputerBoxes()[0].Title, "");
}

TEST_F(BrowseDialogs, ComputerPickerRaisingInsideTheBoxEnablesTheWindowsAgain) {
  TNVBrowseComputerDialog picker(MainWindow);
  // The first run stores a name, so that the run that raises has something to keep.
  Boxes.QueueComputerAnswer(AnsiString("PC1"));
  ASSERT_TRUE(picker.Execute());
  Boxes.InsideBox = [] { throw Exception("raised in the box"); };
  EXPECT_THROW(picker.Execute(), Exception);
  EXPECT_EQ(picker.ComputerName(), "PC1");
  EXPECT_TRUE(MainWindow->Enabled());
}

TEST_F(BrowseDialogs, ComputerPickerKeepsANameThatFillsTheBuffer) {
  TNVBrowseComputerDialog picker(MainWindow);
  // With the usual MAX_PATH of 260, the buffer holds 259 characters and a terminator, so a name of
  // 400 characters is cut to 259 and still counts as chosen. The folder picker differs: it treats
  // a path that does not fit as no choice.
  Boxes.QueueComputerAnswer(AnsiString(400, 'n'));
  EXPECT_TRUE(picker.Execute());
  EXPECT_EQ(picker.ComputerName(), AnsiString(MAX_PATH - 1, 'n'));
}

// A search that the test watches: what the box polled and whether it outlived the box.
class TWatchedSearch : public TComputerSearch {
public:
  // Sets the caller's flag for exactly as long as the object lives. The flag is held by reference,
  // so it must outlive the search.
  TWatchedSearch(std::vector<AnsiString> names, bool& alive) : FNames(std::move(names)), FAlive(alive) { FAlive = true; }
  ~TWatchedSearch() override { FAlive = false; }
  std::optional<std::vector<AnsiString>> Poll() override { return FNames; }
  // Reports an unfinished search at every call, so the search does not end by itself. Its end can
  // only come from the picker destroying it.
  bool Finished() const override { return false; }

private:
  std::vector<AnsiString> FNames;
  bool& FAlive;
};

class TSearchingNetwork : public TFakeNetwork {
public:
  bool SearchAlive = false;
  int Searches = 0;
  // The caller owns the search, so SearchAlive turns false when the picker lets go of it.
  std::unique_ptr<TComputerSearch> Search() override {
    ++Searches;
    return std::make_unique<TWatchedSearch>(Names, SearchAlive);
  }
};

TEST_F(BrowseDialogs, ComputerPickerOffersWhatTheSearchFindsAndEndsTheSearchWithTheBox) {
  TSearchingNetwork network;
  network.Names = {"dbserver.local", "счетоводство.local"_cp};
  SetNetworkComputerSource(&network);
  // The three ways out of a box. The search has to end on each of them, including an exception.
  const struct {
    const char* Name;
    std::optional<AnsiString> Answer;
    bool Raise;
  } cases[] = {
      {"chosen", AnsiString("dbserver.local"), false},
      {"cancelled", std::nullopt, false},
      {"raised in the box", std::nullopt, true},
  };
  for (const auto& c : cases) {
    TNVBrowseComputerDialog picker(MainWindow);
    bool aliveInBox = false;
    // Captures locals of this pass by reference, so the hook is cleared at the end of the pass,
    // before they go out of scope.
    Boxes.InsideBox = [&] {
      aliveInBox = network.SearchAlive;
      if (c.Raise) throw Exception("raised in the box");
    };
    // A box that raises never reaches the headless widget set, so an answer queued for it would
    // stay behind unused.
    if (!c.Raise) Boxes.QueueComputerAnswer(c.Answer);
    bool chosen = false;
    if (c.Raise) EXPECT_THROW(picker.Execute(), Exception) << c.Name;
    else chosen = picker.Execute();
    EXPECT_EQ(chosen, c.Answer.has_value()) << c.Name;
    EXPECT_EQ(picker.ComputerName(), c.Answer.value_or("")) << c.Name;
    EXPECT_TRUE(aliveInBox) << c.Name << ": the search did not run while the box was open";
    // Checked while the picker still exists, so the search has to end with Execute and not just
    // with the picker's destructor.
    EXPECT_FALSE(network.SearchAlive) << c.Name << ": the search outlived the box";
    Boxes.InsideBox = nullptr;
  }
  ASSERT_EQ(Boxes.ComputerBoxes().size(), 2u);  // the box that raised recorded nothing
  EXPECT_EQ(Boxes.ComputerBoxes()[0].Computers, network.Names);
  // Each Execute starts a search of its own, the one that raised included.
  EXPECT_EQ(network.Searches, 3);
}

TEST_F(BrowseDialogs, PickersShareOneShellLibrary) {
  TNVBrowseComputerDialog first(MainWindow);
  // Read before any Execute: the library must be loaded once the first picker has been
  // constructed.
  HMODULE handle = ShellLibHandle;
  ASSERT_NE(handle, nullptr);
  // The entry is looked up by number: MAKEINTRESOURCEA passes the ordinal 155 where a name would
  // go. The next check shows that this ordinal leads to ILFree.
  EXPECT_EQ(ILFreeProc, reinterpret_cast<TILFreeProc>(GetProcAddress(handle, MAKEINTRESOURCEA(155))));
  EXPECT_EQ(ILFreeProc, &ILFree);
  TNVBrowseComputerDialog second(MainWindow);
  // A second picker must neither load the library under another handle nor change the entry.
  EXPECT_EQ(ShellLibHandle, handle);
  EXPECT_EQ(ILFreeProc, &ILFree);
  Boxes.QueueComputerAnswer(AnsiString("A"));
  Boxes.QueueComputerAnswer(AnsiString("B"));
  EXPECT_TRUE(first.Execute());
  EXPECT_TRUE(second.Execute());
  EXPECT_EQ(first.ComputerName(), "A");
  EXPECT_EQ(second.ComputerName(), "B");
}

TEST_F(BrowseDialogs, ComputerPickerWithoutTheAvahiDaemonShowsNothing) {
  SetNetworkComputerSource(nullptr);  // the real source, pointed at a bus that is not there
  const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Copied, because setenv may invalidate the text that getenv returned. The pointer itself is
  // kept only to tell a variable that was unset from one that was empty.
  std::string saved = previous ? previous : "";
  std::string missing = (std::filesystem::temp_directory_path() / "vu-no-such-bus").string();
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + missing).c_str(), 1);
  TNVBrowseComputerDialog picker(MainWindow);
  bool chosen = picker.Execute();
  // Restored before the checks, since later tests in this process share the environment. A
  // variable that was not set is removed again, not left empty.
  if (previous) setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(Boxes.ComputerBoxes().empty());
  EXPECT_TRUE(Boxes.MainWindowEnabled.empty());
}

// --- The folder picker

class TTempFolder {
public:
  TTempFolder() {
    // mkdtemp writes the unique name over the six X in place, so the pattern has to be a
    // modifiable string. Two objects in one test get two different folders.
    std::string pattern = (std::filesystem::temp_directory_path() / "vu-folder-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  // Removes the folder with its contents at the end of the scope, also when an ASSERT leaves the
  // test early.
  ~TTempFolder() { std::filesystem::remove_all(FPath); }
  AnsiString Path() const { return AnsiString(FPath); }

private:
  std::string FPath;
};

TEST_F(BrowseDialogs, FolderPickerWithoutAPreselection) {
  TNVBrowseFolderDialog picker(MainWindow);
  picker.SetTitle("Изберете папка"_cp);
  Boxes.QueueFolderAnswer(std::nullopt);
  EXPECT_FALSE(picker.Execute());
  EXPECT_EQ(picker.Folder(), "");
  ASSERT_EQ(Boxes.FolderBoxes().size(), 1u);
  const auto& box = Boxes.FolderBoxes()[0];
  EXPECT_EQ(box.Owner, Application->Handle());
  EXPECT_EQ(box.Title, "Изберете папка"_cp);
  EXPECT_EQ(box.Flags, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
  EXPECT_EQ(box.StatusText, "");
  EXPECT_EQ(box.Selection, std::nullopt);
  // The status line is set even when there is no folder, to an empty text. No "select" line
  // follows, so the box opens without a selection.
  EXPECT_EQ(Boxes.BoxLog, std::vector<std::string>{"status "});
  EXPECT_EQ(Boxes.MainWindowEnabled, std::vector<bool>{true}) << "the folder box leaves the windows enabled";
}

TEST_F(BrowseDialogs, FolderPickerOpensAtThePreselectedFolder) {
  TTempFolder preselected, chosen;
  TNVBrowseFolderDialog picker(MainWindow);
  picker.SetFolder(preselected.Path());
  Boxes.QueueFolderAnswer(chosen.Path());
  EXPECT_TRUE(picker.Execute());
  EXPECT_EQ(picker.Folder(), chosen.Path());
  ASSERT_EQ(Boxes.FolderBoxes().size(), 1u);
  EXPECT_EQ(Boxes.FolderBoxes()[0].StatusText, preselected.Path());
  EXPECT_EQ(Boxes.FolderBoxes()[0].Selection, preselected.Path());
  // Moving the selection leaves the status line alone.
  std::string pre = preselected.Path(), ch = chosen.Path();
  // On opening, the status comes first and then the selection. The answer moves the selection
  // once, which gives the "changed" line, and nothing after it shows that the picker's callback
  // made no further call on the box.
  EXPECT_EQ(Boxes.BoxLog, (std::vector<std::string>{"status " + pre, "select " + pre, "changed " + ch}));
}

TEST_F(BrowseDialogs, FolderPickerCancelledKeepsThePreselection) {
  TNVBrowseFolderDialog picker(MainWindow);
  picker.SetFolder("/srv/velmora/data");
  Boxes.QueueFolderAnswer(std::nullopt);
  EXPECT_FALSE(picker.Execute());
  EXPECT_EQ(picker.Folder(), "/srv/velmora/data");
}

TEST_F(BrowseDialogs, FolderPickerCountsAnEntryWithoutAPathAsNoChoice) {
  // In both cases the user picks an entry and does not cancel, but no usable path comes back. The
  // picker must treat this like a cancel: return false and keep Folder.
  const struct {
    const char* Name;
    AnsiString Answer;
  } cases[] = {
      {"no path", ""},
      {"a path longer than the buffer", "/" + AnsiString(MAX_PATH, 'p')},
  };
  for (const auto& c : cases) {
    TNVBrowseFolderDialog picker(MainWindow);
    picker.SetFolder("/before");
    Boxes.QueueFolderAnswer(c.Answer);
    EXPECT_FALSE(picker.Execute()) << c.Name;
    EXPECT_EQ(picker.Folder(), "/before") << c.Name;
  }
  // The longest path that fits is taken whole.
  TNVBrowseFolderDialog picker(MainWindow);
  // One slash and MAX_PATH - 2 letters make MAX_PATH - 1 characters, which fills the buffer once
  // the terminator is added. With 260 that is 259 characters, while the refused path above has
  // 261.
  AnsiString longest = "/" + AnsiString(MAX_PATH - 2, 'q');
  Boxes.QueueFolderAnswer(longest);
  EXPECT_TRUE(picker.Execute());
  EXPECT_EQ(picker.Folder(), longest);
}

TEST_F(BrowseDialogs, FolderPickerRaisingInsideTheBoxKeepsTheFolder) {
  TNVBrowseFolderDialog picker(MainWindow);
  picker.SetFolder("/before");
  Boxes.InsideBox = [] { throw Exception("raised in the box"); };
  // Leaving by an exception skips the assignment of Folder. TearDown also checks that no item list
  // remains.
  EXPECT_THROW(picker.Execute(), Exception);
  EXPECT_EQ(picker.Folder(), "/before");
}

TEST_F(BrowseDialogs, FolderPickerRefusesAPathThatCodePage1251CannotHold) {
  // The box's edge raises; the picker passes it on with Folder unchanged and no item list left.
  for (std::string path : {"/tmp/Überordner", "/tmp/Данни/Ελληνικά", "/tmp/latin1-\xFC"}) {
    // The paths fail for different reasons: a Latin letter outside the code page, Greek letters
    // after Cyrillic ones that it does hold, and a lone 0xFC byte that is not valid UTF-8.
    TNVBrowseFolderDialog picker(MainWindow);
    picker.SetFolder("/before");
    Boxes.QueueLocalFolderAnswer(path);
    EXPECT_THROW(picker.Execute(), EEncodingError) << path;
    EXPECT_EQ(picker.Folder(), "/before") << path;
  }
  // A path that the code page holds arrives in it.
  TNVBrowseFolderDialog picker(MainWindow);
  // The question mark is really part of the name. Lossy conversions often put that character for
  // what they cannot encode, so a check that merely looked for one in the result would wrongly
  // refuse this path.
  Boxes.QueueLocalFolderAnswer("/tmp/Данни/what?");
  EXPECT_TRUE(picker.Execute());
  EXPECT_EQ(picker.Folder(), "/tmp/Данни/what?"_cp);
}

TEST_F(BrowseDialogs, FolderPickerRefillsItsBrowseRecord) {
  TNVBrowseFolderDialog picker(MainWindow);
  // A reference to the picker's own record, so the checks after Execute see what Execute wrote
  // into it.
  const BROWSEINFOA& bi = picker.BrowseInfo();
  EXPECT_EQ(bi.hwndOwner, nullptr);
  EXPECT_EQ(bi.lpfn, nullptr);
  EXPECT_EQ(bi.ulFlags, 0u);
  EXPECT_EQ(bi.lParam, 0);
  Boxes.QueueFolderAnswer(AnsiString("/"));
  EXPECT_TRUE(picker.Execute());
  EXPECT_EQ(picker.Folder(), "/");
  EXPECT_EQ(bi.hwndOwner, Application->Handle());
  EXPECT_EQ(bi.pidlRoot, nullptr);
  EXPECT_EQ(bi.pszDisplayName, nullptr);
  // The sum of BIF_RETURNONLYFSDIRS (1) and BIF_STATUSTEXT (4).
  EXPECT_EQ(bi.ulFlags, 5u);
  EXPECT_EQ(bi.lpfn, &BrowseCallback);
  // The callback is a plain function, so the picker's address travels in lParam. This is how the
  // callback finds its picker.
  EXPECT_EQ(bi.lParam, reinterpret_cast<LPARAM>(&picker));
}

TEST_F(BrowseDialogs, BrowseCallbackAnswersZeroToEveryMessage) {
  TNVBrowseFolderDialog picker(MainWindow);
  // With a folder set, the initialization message has something to pass on, so the null window
  // below is what stops it.
  picker.SetFolder("/x");
  auto data = reinterpret_cast<LPARAM>(&picker);
  // A window that is no open box takes nothing.
  for (UINT message : {BFFM_INITIALIZED, BFFM_SELCHANGED, 3u, 0u}) EXPECT_EQ(BrowseCallback(nullptr, message, 0, data), 0);
}

// --- As components of a form

TEST_F(BrowseDialogs, AFormResourceCreatesBothPickers) {
  TForm form(Application);
  LoadComponentFromText(&form,
                        "object MainForm: TForm\n"
                        "  object dlgBrowsePC: TNVBrowseComputerDialog\n"
                        "    Caption = 'Изберете компютъра с базата данни'\n"
                        "  end\n"
                        "  object dlgBrowseFolder: TNVBrowseFolderDialog\n"
                        "    Folder = 'C:\\Program Files\\Norvane\\Velmora2\\Data\\'\n"
                        "    Title = 'Папка'\n"
                        "  end\n"
                        "end\n");
  // The cast gives null when the component is absent or of another class, so one check covers
  // both.
  auto* pc = dynamic_cast<TNVBrowseComputerDialog*>(form.FindComponent("dlgBrowsePC"));
  auto* folder = dynamic_cast<TNVBrowseFolderDialog*>(form.FindComponent("dlgBrowseFolder"));
  ASSERT_NE(pc, nullptr);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(pc->Caption(), "Изберете компютъра с базата данни"_cp);
  EXPECT_EQ(pc->ComputerName(), "");
  // Each doubled backslash in the source is a single one in the form text. The trailing backslash
  // is kept, so loading does not tidy the path.
  EXPECT_EQ(folder->Folder(), "C:\\Program Files\\Norvane\\Velmora2\\Data\\");
  EXPECT_EQ(folder->Title(), "Папка"_cp);
  // ComputerName is the result of a choice. As it is not published, a form resource cannot preset
  // it.
  EXPECT_FALSE(IsPublishedProp(pc, "ComputerName"));
}

TEST_F(BrowseDialogs, EachPickerCarriesItsPaletteBitmap) {
  for (const char* name : {"TNVBROWSECOMPUTERDIALOG", "TNVBROWSEFOLDERDIALOG"}) {
    const TResourceData* res = FindResourceData(name, TResourceType::Bitmap);
    ASSERT_NE(res, nullptr) << name;
    // The color depth is read from the raw resource, while the size and the transparent color are
    // checked on a TBitmap that loads the same resource by name.
    TDecodedBitmap decoded = DecodeBmp(res->Data, res->Size);
    EXPECT_EQ(decoded.BitCount, 4) << name;
    TBitmap bitmap;
    bitmap.LoadFromResourceName(name);
    EXPECT_EQ(bitmap.Width(), 24) << name;
    EXPECT_EQ(bitmap.Height(), 24) << name;
    EXPECT_EQ(bitmap.TransparentColor(), clOlive) << name;
  }
}

}  // namespace
