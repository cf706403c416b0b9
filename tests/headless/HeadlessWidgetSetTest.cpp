// The headless widget set: queued input, queued answers, and the failure of a loop without input.
#include "HeadlessWidgetSet.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The headless set is a member, so it is in place before SetUp creates the first form. The fixture
// deletes nothing itself: the form belongs to Application and the edit to the form, which leaves a
// test free to delete the form.
class Headless : public ::testing::Test {
protected:
  THeadlessScope ws;
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  void SetUp() override {
    form = new TForm(Application);
    form->SetCaption("Main");
    // The constructor argument sets the owner, SetParent the place on the form. As the form's one
    // control the edit has the focus after Show, and the key tests rely on that without calling
    // SetFocus.
    edit = new TEdit(form);
    edit->SetParent(form);
    form->Show();
  }
};

TEST_F(Headless, ALoopWithoutInputFailsAtOnceNamingTheActiveForm) {
  try {
    Application->HandleMessage();
    FAIL() << "no exception";
  } catch (const EHeadlessInputExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("none is queued"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'Main'"), std::string::npos) << e.what();
  }
  // The default exception handler does not take it: it is no exception of the platform.
  ws->QueueAction([] { throw EHeadlessInputExhausted("inner"); });
  // The throw comes from inside the loop, while it runs the queued action, so it has to pass the
  // loop's own exception handling to arrive here.
  EXPECT_THROW(Application->ProcessMessages(), EHeadlessInputExhausted);
}

TEST_F(Headless, InputIsDeliveredInOrderOneItemPerTurn) {
  ws->QueueText("ab");
  ws->QueueKey(VK_LEFT);
  ws->QueueChar('c');
  // Text is queued as one item per character: two for "ab", one for the key and one for 'c'.
  EXPECT_EQ(ws->PendingInput(), 4u);
  Application->HandleMessage();
  EXPECT_EQ(edit->Text(), "a");
  EXPECT_EQ(ws->PendingInput(), 3u);
  Application->ProcessMessages();
  // The second turn makes it "ab", the left key puts the caret between the two letters, and 'c'
  // goes in there.
  EXPECT_EQ(edit->Text(), "acb");
  EXPECT_EQ(ws->PendingInput(), 0u);
}

TEST_F(Headless, KeysTypeTheCharactersAKeyboardWould) {
  struct Case {
    WORD Key;
    TShiftState Shift;
    std::vector<int> Chars;  // what reaches OnKeyPress
  };
  // The key codes of letters are their capitals, so 'A' without Shift types 'a'. With Ctrl the
  // letter becomes a control character: 65 - 64 = 1.
  const Case cases[] = {
      {'A', {}, {'a'}},        {'A', {ssShift}, {'A'}}, {'A', {ssCtrl}, {1}},  {'7', {}, {'7'}},
      {VK_SPACE, {}, {' '}},   {VK_BACK, {}, {8}},      {VK_RETURN, {}, {13}}, {VK_F1, {}, {}},
      {'A', {ssAlt}, {}},  // an access key: no character for the edit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    std::vector<int> seen;
    // The handler captures this pass's vector by reference, so every pass must set it anew and
    // drain the queue before the vector goes. The cast keeps characters above 127 from turning
    // negative where char is signed.
    edit->OnKeyPress = [&](TObject*, char& ch) { seen.push_back(static_cast<unsigned char>(ch)); };
    ws->QueueKey(c.Key, c.Shift);
    Application->ProcessMessages();
    EXPECT_EQ(seen, c.Chars);
  }
}

TEST_F(Headless, TheBoxesTakeTheirQueuedAnswersAndRecordWhatTheyWereAsked) {
  ws->QueueOpenFileAnswer(AnsiString("/tmp/a.exe"));
  TOpenFileRequest open;
  open.Title = "Open";
  EXPECT_EQ(ws->OpenFileBox(open), std::optional<AnsiString>("/tmp/a.exe"));
  EXPECT_THROW(ws->OpenFileBox(open), EHeadlessInputExhausted);
  // The box records the request before it looks for an answer, so the call that threw counts too.
  ASSERT_EQ(ws->OpenFileRequests().size(), 2u);
  EXPECT_EQ(ws->OpenFileRequests()[0].Title, "Open");

  ws->QueueComputerAnswer(AnsiString("SERVER"));
  // A queued nullopt is an answer in its own right and comes back as no choice; only an empty
  // queue throws.
  ws->QueueComputerAnswer(std::nullopt);
  TComputerBrowseRequest pc;
  pc.Title = "Computers";
  pc.Flags = 4096;
  pc.Computers = {"SERVER", "DESK"};
  EXPECT_EQ(ws->BrowseForComputer(pc), std::optional<AnsiString>("SERVER"));
  EXPECT_EQ(ws->BrowseForComputer(pc), std::nullopt);
  EXPECT_EQ(ws->ComputerBoxes()[1].Computers.size(), 2u);

  // The folder box runs its initialization callback, which may set the status and selection.
  ws->QueueFolderAnswer(AnsiString("/srv/data"));
  ws->QueueFolderAnswer(std::nullopt);
  std::vector<std::string> changes;
  TFolderBrowseRequest folder;
  folder.Title = "Folder";
  folder.Flags = 5;
  folder.OnInitialized = [](TFolderBrowseBox& box) {
    box.SetStatusText("/srv");
    box.SetSelection("/srv");
  };
  folder.OnSelectionChanged = [&](TFolderBrowseBox&, const AnsiString& path) { changes.push_back(path); };
  EXPECT_EQ(ws->BrowseForFolder(folder), std::optional<AnsiString>("/srv/data"));
  // Without the callback the second record keeps an empty status and no selection, so nothing
  // carries over from the first box.
  folder.OnInitialized = nullptr;
  EXPECT_EQ(ws->BrowseForFolder(folder), std::nullopt);
  ASSERT_EQ(ws->FolderBoxes().size(), 2u);
  EXPECT_EQ(ws->FolderBoxes()[0].StatusText, "/srv");
  EXPECT_EQ(ws->FolderBoxes()[0].Selection, std::optional<AnsiString>("/srv"));
  EXPECT_EQ(ws->FolderBoxes()[0].Flags, 5u);
  EXPECT_EQ(ws->FolderBoxes()[1].StatusText, "");
  EXPECT_EQ(ws->FolderBoxes()[1].Selection, std::nullopt);
  // One entry from two boxes: the queued folder is reported as a selection change before the box
  // returns it, while SetSelection in the callback and the nullopt answer report none.
  EXPECT_EQ(changes, (std::vector<std::string>{"/srv/data"}));
  EXPECT_THROW(ws->BrowseForFolder(folder), EHeadlessInputExhausted);
}

TEST_F(Headless, TheViewsMirrorTheModelWithoutProtocolFaults) {
  EXPECT_TRUE(ws->HasView(form));
  EXPECT_TRUE(ws->HasView(edit));
  EXPECT_EQ(ws->ViewFocus(), edit);
  auto* second = new TEdit(form);
  second->SetParent(form);
  second->SetFocus();
  EXPECT_EQ(ws->ViewFocus(), second);
  delete second;
  // The focus goes to the form, not back to the edit that had it before.
  EXPECT_EQ(ws->ViewFocus(), form);
  form->Hide();
  // Show in SetUp is the first update, Hide the second.
  EXPECT_EQ(ws->Updates(form, TViewProperty::Visible), 2);
  // The form takes the edit it owns along, so no view may remain.
  delete form;
  EXPECT_EQ(ws->ViewCount(), 0u);
  // Google Test evaluates the streamed message only on failure, so front() is not called on an
  // empty list.
  EXPECT_TRUE(ws->Faults().empty()) << ws->Faults().front();
}

TEST_F(Headless, LocalNamesAreConvertedWhenTheBoxAnswers) {
  // In queue order with the ordinary answers; a name cp1251 cannot hold raises from the box,
  // and the answer after it is still there.
  ws->QueueLocalOpenFileAnswer("/tmp/Отчет.exe");
  ws->QueueLocalOpenFileAnswer("/tmp/Überblick.exe");
  ws->QueueOpenFileAnswer(AnsiString("/tmp/next.exe"));
  TOpenFileRequest open;
  EXPECT_EQ(ws->OpenFileBox(open), std::optional<AnsiString>(Utf8ToAnsi("/tmp/Отчет.exe")));
  EXPECT_THROW(ws->OpenFileBox(open), EEncodingError);
  EXPECT_EQ(ws->OpenFileBox(open), std::optional<AnsiString>("/tmp/next.exe"));

  ws->QueueLocalFolderAnswer("/srv/Ελληνικά");
  ws->QueueLocalFolderAnswer("/srv/Данни");
  std::vector<AnsiString> changes;
  TFolderBrowseRequest folder;
  folder.OnSelectionChanged = [&](TFolderBrowseBox&, const AnsiString& path) { changes.push_back(path); };
  EXPECT_THROW(ws->BrowseForFolder(folder), EEncodingError);
  EXPECT_EQ(ws->BrowseForFolder(folder), std::optional<AnsiString>(Utf8ToAnsi("/srv/Данни")));
  // The Greek name fails in conversion before any selection change is reported, so only the second
  // folder is seen.
  EXPECT_EQ(changes, std::vector<AnsiString>{Utf8ToAnsi("/srv/Данни")});
}

}  // namespace
