// A push button's look follows the model's keyboard state: the focus mark shows on the focused
// button once the form shows its focus marks, and a button held down by Space is drawn pushed.
#include "DemoForms.h"
#include "QtTestSupport.h"

#include <QPushButton>

namespace {

class ButtonLook : public ::testing::Test {
protected:
  void SetUp() override {
    ViewInput::Click(nullptr);  // the last input was the mouse's: the form starts without marks
    f.Form->Show();
    Settle();
    ASSERT_TRUE(ws->Widget(f.Form)->isVisible());
  }
  QPushButton* Push(TButton* b) { return qobject_cast<QPushButton*>(ws->Widget(b)); }
  QImage Look(TButton* b) {
    Settle();
    return Push(b)->grab().toImage();
  }

  TQtScope ws;
  TDemoForm f;
};

TEST_F(ButtonLook, TheFocusMarkShowsOnTheFocusedButtonOnceTheFormShowsItsMarks) {
  f.Connect->SetFocus();
  ASSERT_FALSE(f.Form->FocusMarks());
  const QImage plain = Look(f.Connect);
  const QImage otherPlain = Look(f.Yes);

  f.Form->SetFocusMarks(true);
  const QImage marked = Look(f.Connect);
  EXPECT_NE(marked, plain) << "the focused button shows no focus mark";
  EXPECT_EQ(Look(f.Yes), otherPlain) << "a button without the focus shows a mark";

  // The mark moves with the focus.
  f.Yes->SetFocus();
  EXPECT_EQ(Look(f.Connect), plain);
  EXPECT_NE(Look(f.Yes), otherPlain);
}

TEST_F(ButtonLook, SpaceHoldsTheButtonDownUntilItGoesUp) {
  int clicks = 0;
  f.Connect->OnClick = [&clicks](TObject*) { ++clicks; };
  f.Connect->SetFocus();
  Settle();
  QTest::sendKeyEvent(QTest::Press, Push(f.Connect), Qt::Key_Space, QString(" "), Qt::NoModifier);
  EXPECT_TRUE(Push(f.Connect)->isDown());
  EXPECT_EQ(clicks, 0);
  QTest::sendKeyEvent(QTest::Release, Push(f.Connect), Qt::Key_Space, QString(" "), Qt::NoModifier);
  EXPECT_FALSE(Push(f.Connect)->isDown());
  EXPECT_EQ(clicks, 1);
}

}  // namespace
