// The views on Qt's offscreen platform: they show what the model says, send the user's input to
// the model first, and follow the model's focus.
#include "DemoForms.h"
#include "QtLook.h"
#include "QtTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh widget set and a fresh demo form. The helpers lead from a model control
// to its Qt view, so a test can act on one side and check the other.
class QtViews : public ::testing::Test {
protected:
  // Settle lets the window system's activation arrive, which the focus checks depend on. A failed
  // ASSERT here ends only Show.
  void Show() {
    f.Form->Show();
    Settle();
    ASSERT_TRUE(Window()->isVisible());
  }
  QWidget* Window() { return ws->Widget(f.Form); }
  // The casts give null when the view is of another class.
  QLineEdit* Line(TEdit* e) { return qobject_cast<QLineEdit*>(ws->Widget(e)); }
  QPushButton* Push(TButton* b) { return qobject_cast<QPushButton*>(ws->Widget(b)); }
  QToolButton* Tool(TSpeedButton* b) { return qobject_cast<QToolButton*>(ws->Widget(b)); }
  QWidget* QtFocus() { return QApplication::focusWidget(); }
  // The model and Qt each keep a focus of their own, and both must name the same control.
  void ExpectFocus(TWinControl* c) {
    EXPECT_EQ(FocusedWindow(), c);
    EXPECT_EQ(QtFocus(), ws->Widget(c));
  }

  // The order of these two members matters: the form is made after the widget set is installed and
  // destroyed before it is removed.
  TQtScope ws;
  TDemoForm f;
};

TEST_F(QtViews, TheFormShowsItsCaptionBorderSizeAndPlace) {
  Show();
  QWidget* w = Window();
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Велмора 2 файл уплоудър"));
  const double s = ws->Scale(f.Form);
  EXPECT_GE(s, QtLook::ScreenFactor());
  // The designed client size is 570 by 230. At a scale of 1.5 it becomes 855 by 345.
  EXPECT_EQ(w->size(), QSize(qRound(570 * s), qRound(230 * s)));
  // A single border is fixed in size; its icons are the platform's defaults.
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
  const double sf = QtLook::ScreenFactor();
  // The place follows the screen's factor alone, not the form's scale, which may be larger to fit
  // the captions. At a factor of 1.25, (306, 235) becomes (383, 294).
  EXPECT_EQ(w->pos(), QPoint(qRound(306 * sf), qRound(235 * sf)));

  // The border as the message dialog sets it: a single border with the close box only.
  f.Form->SetBorderIcons({biSystemMenu});
  // Qt hides a window when its flags change, so the view has to show it again.
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
  f.Form->SetBorderStyle(bsDialog);
  // Qt::Dialog contains the bit of Qt::Window, so a plain bit test would pass for an ordinary
  // window too. Masking out the type and comparing it whole tells them apart.
  EXPECT_EQ(w->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_EQ(w->size(), QSize(qRound(570 * ws->Scale(f.Form)), qRound(230 * ws->Scale(f.Form))));
  f.Form->SetBorderIcons({});
  EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);

  f.Form->Hide();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(QtViews, ControlsShowTheModelsTextsAndLookAndFollowItsChanges) {
  Show();
  QLineEdit* host = Line(f.Host);
  EXPECT_EQ(host->text(), "127.0.0.1");
  EXPECT_EQ(Push(f.Connect)->text(), QString::fromUtf8("Свързване"));
  EXPECT_EQ(Push(f.Yes)->text(), QString::fromUtf8("&Дa"));  // Qt underlines the access key
  EXPECT_TRUE(Push(f.Yes)->isDefault());
  EXPECT_FALSE(Push(f.Connect)->isDefault());
  EXPECT_FALSE(Push(f.Load)->isEnabled());
  EXPECT_EQ(qobject_cast<QGroupBox*>(ws->Widget(f.Group))->title(), QString::fromUtf8("Велмора 2"));
  EXPECT_EQ(ws->Widget(f.HostLabel)->accessibleName(), QString::fromUtf8("Име на компютър:"));
  EXPECT_EQ(ws->Widget(f.NoteLabel)->accessibleName(), QString::fromUtf8("Бележка към файла, пренесена на втори ред:"));
  // The model's font is Windows' own; a present sans face stands in.
  EXPECT_NE(host->font().family(), "MS Sans Serif");
  // QFontInfo names the face really used. Its equality with the requested family shows that Qt did
  // not have to substitute another.
  EXPECT_EQ(QFontInfo(host->font()).family(), host->font().family());

  f.Host->SetText("сървър"_cp);
  EXPECT_EQ(host->text(), QString::fromUtf8("сървър"));
  // Positions count from zero: start 1 and length 3 skip the first letter and take the next three.
  f.Host->SetSelStart(1);
  f.Host->SetSelLength(3);
  EXPECT_EQ(host->selectionStart(), 1);
  EXPECT_EQ(host->selectedText(), QString::fromUtf8("ърв"));
  // A length of zero drops the selection and leaves the caret at its start, position 1.
  f.Host->SetSelLength(0);
  EXPECT_FALSE(host->hasSelectedText());
  EXPECT_EQ(host->cursorPosition(), 1);

  f.Host->SetColor(clInfoBk);
  // A system colour of the model is looked up in Qt's palette, while clRed below is a fixed
  // colour.
  EXPECT_EQ(host->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
  f.Host->SetColor(clRed);
  EXPECT_EQ(host->palette().color(QPalette::Base), QColor(255, 0, 0));
  TFont bold;
  bold.SetStyle({fsBold});
  bold.SetName("Courier New");
  f.Host->SetFont(&bold);
  EXPECT_TRUE(host->font().bold());
  // Checking the pitch of the resolved face, not its name, lets any fixed-pitch font stand in for
  // Courier New.
  EXPECT_TRUE(QFontInfo(host->font()).fixedPitch());

  f.Connect->SetCaption("&Свържи"_cp);
  EXPECT_EQ(Push(f.Connect)->text(), QString::fromUtf8("&Свържи"));
  f.Load->SetEnabled(true);
  EXPECT_TRUE(Push(f.Load)->isEnabled());
  f.Load->SetVisible(false);
  EXPECT_FALSE(Push(f.Load)->isVisible());
  f.Yes->SetDefault(false);
  EXPECT_FALSE(Push(f.Yes)->isDefault());
}

TEST_F(QtViews, SpeedButtonsShowTheirGlyphWithTheLowerLeftColourTransparentAndTheirHint) {
  Show();
  QToolButton* b = Tool(f.PickFolder);
  EXPECT_TRUE(b->autoRaise());
  EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  QImage glyph = b->icon().pixmap(QSize(16, 16)).toImage();
  ASSERT_EQ(glyph.size(), QSize(16, 16));
  // Rows count from the top, so (0, 15) is the lower left pixel that sets the transparent colour.
  // The check of (0, 0) shows that the colour is cleared elsewhere too, not just at that pixel.
  EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0);   // the background, magenta
  EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);
  // The value reads as alpha, red, green and blue: FF, FF, D8, 00, an opaque yellow.
  EXPECT_EQ(glyph.pixel(7, 7), 0xFFFFD800u);  // the cylinder
  EXPECT_EQ(b->toolTip(), QString::fromUtf8("Изберете път до базата данни"));
  // The tool tip takes only the part of the hint before the bar.
  f.PickFolder->SetHint("Кратко|Дълго"_cp);
  EXPECT_EQ(b->toolTip(), QString::fromUtf8("Кратко"));
  f.PickFolder->SetShowHint(false);
  EXPECT_TRUE(b->toolTip().isEmpty());
  f.PickFolder->SetFlat(false);
  EXPECT_FALSE(b->autoRaise());
}

TEST_F(QtViews, NoCaptionIsCutShort) {
  Show();
  EXPECT_EQ(CutCaptions(*ws, f.Form), std::vector<std::string>{});
  // A longer caption first takes the free room beside its control, which grows about its centre.
  const double before = ws->Scale(f.Form);
  QRect designed = Push(f.Connect)->geometry();
  f.Connect->SetCaption("Свързване с базата данни на сървъра"_cp);
  EXPECT_EQ(ws->Scale(f.Form), before);
  QRect grown = Push(f.Connect)->geometry();
  EXPECT_GT(grown.width(), designed.width());
  // Centres are whole pixels, so a width that turns from even to odd can move one by a pixel.
  EXPECT_LE(std::abs(grown.center().x() - designed.center().x()), 1);
  EXPECT_EQ(CutCaptions(*ws, f.Form), std::vector<std::string>{});
  // Without free room beside it (the edit follows the label) the whole layout grows.
  f.HostLabel->SetAutoSize(false);
  f.HostLabel->SetCaption("Име на компютъра в мрежата:"_cp);
  EXPECT_GT(ws->Scale(f.Form), before);
  EXPECT_LE(ws->Widget(f.HostLabel)->geometry().right(), Line(f.Host)->geometry().left());
  EXPECT_EQ(CutCaptions(*ws, f.Form), std::vector<std::string>{});
}

TEST_F(QtViews, TypedKeysGoToTheModelWhichEditsTheText) {
  Show();
  ExpectFocus(f.Host);
  f.Host->SetText("");
  Type("Грешка");
  EXPECT_EQ(f.Host->Text(), "Грешка"_cp);
  EXPECT_EQ(Line(f.Host)->text(), QString::fromUtf8("Грешка"));
  EXPECT_EQ(Line(f.Host)->cursorPosition(), 6);
  // From the caret at 6, Backspace removes the last letter. Home then goes to 0, where Delete
  // removes the first, leaving four letters with the caret at 0.
  PressKey(Qt::Key_Backspace, Qt::NoModifier, "\b");
  PressKey(Qt::Key_Home);
  PressKey(Qt::Key_Delete, Qt::NoModifier, "\x7f");
  EXPECT_EQ(f.Host->Text(), "решк"_cp);
  EXPECT_EQ(Line(f.Host)->text(), QString::fromUtf8("решк"));
  EXPECT_EQ(Line(f.Host)->cursorPosition(), 0);
}

TEST_F(QtViews, AKeyThatTheModelSwallowsNeverReachesQtsEditor) {
  Show();
  f.Host->SetText("");
  std::vector<std::pair<WORD, TShiftState>> downs;
  // The key comes by reference, and a handler swallows it by setting it to 0. The character in
  // OnKeyPress works the same way.
  f.Host->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
    downs.emplace_back(key, shift);
    if (key == VK_DELETE) key = 0;
  };
  f.Host->OnKeyPress = [](TObject*, char& ch) {
    if (ch == 'x') ch = 0;
  };
  Type("axb");
  EXPECT_EQ(f.Host->Text(), "ab");
  EXPECT_EQ(Line(f.Host)->text(), "ab");
  // Left moves the caret from 2 to 1, so a Delete that got through would remove the "b". The
  // unchanged text proves that it was swallowed.
  PressKey(Qt::Key_Left);
  PressKey(Qt::Key_Delete, Qt::NoModifier, "\x7f");
  EXPECT_EQ(Line(f.Host)->text(), "ab");
  PressKey(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_GE(downs.size(), 3u);
  // Key codes do not tell case: a typed "a" arrives as 'A' with no shift state.
  EXPECT_EQ(downs[0], (std::pair<WORD, TShiftState>{'A', {}}));
  EXPECT_EQ(downs.back(), (std::pair<WORD, TShiftState>{0x74, {ssShift}}));
}

TEST_F(QtViews, TabAndEnterAreTheModelsAndQtFollowsItsFocus) {
  Show();
  ExpectFocus(f.Host);
  // This records any character that reaches the folder edit. A tab character let through after the
  // focus moved would land here.
  std::vector<char> chars;
  f.Folder->OnKeyPress = [&](TObject*, char& ch) { chars.push_back(ch); };
  PressKey(Qt::Key_Tab, Qt::NoModifier, "\t");
  ExpectFocus(f.Folder);
  // The form took Tab as a dialog key: no character follows it.
  PressKey(Qt::Key_Backtab, Qt::ShiftModifier, "\t");
  ExpectFocus(f.Host);
  EXPECT_TRUE(chars.empty());
  // Enter presses the default button.
  int yes = 0;
  f.Yes->OnClick = [&](TObject*) { ++yes; };
  // The focus is in the edit, yet the default button gets the key, and the edit's text stays as it
  // was.
  PressKey(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(f.Host->Text(), "127.0.0.1");
  // The focus set by code moves Qt's along.
  f.Connect->SetFocus();
  ExpectFocus(f.Connect);
}

TEST_F(QtViews, AnAccessKeyPressesItsButton) {
  Show();
  int yes = 0;
  f.Yes->OnClick = [&](TObject*) { ++yes; };
  // 0x0414 is the capital Д, the letter marked in the caption of Yes, and the key's text is the
  // small one. The edit's unchanged text shows that the letter was not typed as well.
  PressKey(static_cast<Qt::Key>(0x0414), Qt::AltModifier, QString::fromUtf8("д"));
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(f.Host->Text(), "127.0.0.1");
}

TEST_F(QtViews, AClickIntoAnEditAsksTheModelForTheFocusAndPlacesTheCaret) {
  Show();
  ExpectFocus(f.Host);
  int clicks = 0;
  f.Folder->OnClick = [&](TObject*) { ++clicks; };
  // A point 3 pixels from the left edge puts the caret among the first characters, which the check
  // below SelStart 3 relies on.
  ClickAt(Line(f.Folder), QPoint(3, Line(f.Folder)->height() / 2));
  ExpectFocus(f.Folder);
  EXPECT_EQ(clicks, 1);
  // A click places the caret instead of selecting the text, and the model keeps where.
  EXPECT_FALSE(Line(f.Folder)->hasSelectedText());
  EXPECT_EQ(f.Folder->SelLength(), 0);
  EXPECT_EQ(f.Folder->SelStart(), Line(f.Folder)->cursorPosition());
  EXPECT_LT(f.Folder->SelStart(), 3);
  Type("Z");
  // Typing moves the caret past the new letter. From caret 0, "Z" lands at index 0 and SelStart
  // becomes 1, so the letter stands at SelStart - 1.
  EXPECT_EQ(f.Folder->Text()[static_cast<std::size_t>(f.Folder->SelStart() - 1)], 'Z');
}

TEST_F(QtViews, ARefusedExitKeepsTheFocusAndTheCaretInTheEdit) {
  Show();
  ExpectFocus(f.Host);
  f.Host->SetAutoSelect(false);  // entering again keeps the caret where it was
  int exits = 0;
  // The handler refuses the exit by taking the focus back while the focus is moving.
  f.Host->OnExit = [&](TObject*) {
    ++exits;
    f.Host->SetFocus();
  };
  f.Host->SetSelStart(4);
  const int folderCaret = Line(f.Folder)->cursorPosition();
  int clicks = 0;
  f.Folder->OnClick = [&](TObject*) { ++clicks; };
  f.Connect->OnClick = [&](TObject*) { ++clicks; };

  ClickAt(Line(f.Folder), QPoint(3, 5));
  ExpectFocus(f.Host);
  // The refused click must not reach Qt's line edit either, or its caret would move while the
  // model's stayed.
  EXPECT_EQ(Line(f.Folder)->cursorPosition(), folderCaret);
  EXPECT_EQ(Line(f.Host)->cursorPosition(), 4);
  ClickAt(Push(f.Connect));
  ExpectFocus(f.Host);
  PressKey(Qt::Key_Tab, Qt::NoModifier, "\t");
  ExpectFocus(f.Host);
  // Two clicks and one Tab make three exits. Taking the focus back in the handler must not count
  // as another.
  EXPECT_EQ(exits, 3);
  EXPECT_EQ(clicks, 0);
  Type("7");
  EXPECT_EQ(f.Host->Text(), "127.70.0.1");
  EXPECT_EQ(f.Folder->Text(), "C:\\Program Files\\Norvane\\Velmora2\\Data\\");
}

TEST_F(QtViews, ClicksReachTheModelAndASpeedButtonLeavesTheFocusWhereItIs) {
  Show();
  std::vector<std::string> log;
  // The loop variable is captured by value because each handler outlives its turn of the loop.
  for (TControl* c : std::vector<TControl*>{f.Connect, f.Load, f.PickComputer, f.HostLabel})
    c->OnClick = [&log, c](TObject*) { log.push_back(c->Name()); };
  ClickAt(Tool(f.PickComputer));
  ExpectFocus(f.Host);
  ClickAt(ws->Widget(f.HostLabel));
  ClickAt(Push(f.Load));  // disabled
  ClickAt(Push(f.Connect));
  ExpectFocus(f.Connect);
  // Four clicks leave three entries, in click order, because the disabled button reports none.
  EXPECT_EQ(log, (std::vector<std::string>{"btnIBDBComputerName", "lbl8", "btnConnect"}));
}

TEST_F(QtViews, PastedTextGoesToTheModelWhichKeepsTheText) {
  Show();
  f.Host->SetCharCase(ecUpperCase);
  QLineEdit* line = Line(f.Host);
  line->selectAll();
  // insert() changes the line edit without any key event, so this text reaches the model by
  // another path than typing does.
  line->insert(QString::fromUtf8("сървър"));  // as a paste does
  EXPECT_EQ(f.Host->Text(), "СЪРВЪР"_cp);
  EXPECT_EQ(line->text(), QString::fromUtf8("СЪРВЪР"));
}

TEST_F(QtViews, AModalFormRunsInANestedLoopWithTheOtherFormsTakingNoInput) {
  Show();
  int connects = 0;
  f.Connect->OnClick = [&](TObject*) { ++connects; };
  TForm* dialog = CreateMessageDialog("Да се добави ли файлът?"_cp, mtConfirmation, {mbYes, mbNo});
  bool checked = false;
  // ShowModal returns only when the dialog closes, so the checks are armed before it and run
  // inside its loop.
  TTestTimer check(50, [&] {
    checked = true;
    EXPECT_FALSE(f.Form->Enabled());
    ClickAt(Push(f.Connect));
    EXPECT_EQ(connects, 0);
    auto* yes = qobject_cast<QPushButton*>(ws->Widget(dynamic_cast<TControl*>(dialog->FindComponent("Yes"))));
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(QtFocus(), yes);
    auto* image = qobject_cast<QLabel*>(ws->Widget(dynamic_cast<TControl*>(dialog->FindComponent("Image"))));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(CutCaptions(*ws, dialog), std::vector<std::string>{});
    // The dialog has no Cancel button, so Escape counts as No.
    PressKey(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  });
  TTestTimer giveUp(5000, [&] { dialog->SetModalResult(mrAbort); });  // never wait for a user
  TModalResult result = dialog->ShowModal();
  EXPECT_TRUE(checked);
  // mrNo comes from Escape. Had the time limit ended the run, the result would be mrAbort.
  EXPECT_EQ(result, mrNo);
  EXPECT_TRUE(f.Form->Enabled());
  delete dialog;
  Settle();
  ClickAt(Push(f.Connect));
  EXPECT_EQ(connects, 1);
}

TEST_F(QtViews, TheCloseBoxAsksTheModel) {
  Show();
  TForm* dialog = CreateMessageDialog("Текст"_cp, mtError, {mbOK});
  // close() goes the way of the window's close box. The result is mrCancel although OK is the only
  // button.
  TTestTimer closeBox(50, [&] { ws->Widget(dialog)->close(); });
  TTestTimer giveUp(5000, [&] { dialog->SetModalResult(mrAbort); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(ws->Widget(dialog)->isVisible());
  delete dialog;
  // A form that the model keeps open stays open.
  f.Form->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
  Window()->close();
  Settle();
  EXPECT_TRUE(f.Form->Visible());
  EXPECT_TRUE(Window()->isVisible());
}

TEST_F(QtViews, ActivatingAnotherWindowAsksTheModelToFocusThatForm) {
  Show();
  TForm* other = new TForm(Application);
  other->SetName("Other");
  other->SetBounds(40, 40, 200, 120);
  TEdit* edit = new TEdit(other);
  edit->SetParent(other);
  other->Show();
  Settle();
  ExpectFocus(edit);
  // The window system activates the first form (a click on its caption bar).
  Window()->activateWindow();
  Settle();
  // Only the form is checked, not which of its controls takes the focus.
  EXPECT_EQ(GetParentForm(FocusedWindow()), f.Form);
  EXPECT_EQ(QtFocus(), ws->Widget(FocusedWindow()));
  // A disabled form does not become active: the window with the focus comes back.
  f.Form->SetEnabled(false);
  ws->Widget(other)->activateWindow();
  Settle();
  ExpectFocus(edit);
  // This activation has to be undone: the focus and Qt's active window must both return to the
  // other form.
  Window()->activateWindow();
  Settle();
  ExpectFocus(edit);
  EXPECT_TRUE(ws->Widget(other)->isActiveWindow());
  f.Form->SetEnabled(true);
  // The application owns this form and would keep it beyond the test, so it is freed here.
  other->Free();
}

TEST_F(QtViews, TheApplicationsQuitMessageEndsTheMessageLoop) {
  ASSERT_FALSE(Application->Terminated());
  // The event queue deletes what is posted to it, so the event must be on the heap. It is
  // delivered when ProcessMessages runs.
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Terminated());
  f.Form->Free();
  // Without an owner, the replacement form does not depend on the application object that is
  // replaced next.
  f.Form = new TForm(nullptr);  // the fixture frees one
  RecreateApplication();        // later tests need a running application
}

}  // namespace
