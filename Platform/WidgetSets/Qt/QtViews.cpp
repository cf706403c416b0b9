/*
 * Shows the model's controls as Qt widgets: a view holds the widget, writes the model's properties
 * into it when Update is called, and reports clicks, edits and close requests through ViewInput,
 * leaving the decision to the model. CreateQtView picks the view class by the control's type.
 * Layout belongs to the form's view: it asks its visible controls how far they must grow for their
 * texts, takes the largest factor for the whole form and places everything at it. Measuring uses
 * the widget's font, so fonts must be set before a layout.
 */
#include "QtViews.h"

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "QtLook.h"
#include "QtText.h"
#include "QtWidgetSet.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

int Scaled(int32_t v, double scale) { return static_cast<int>(std::lround(v * scale)); }

// The text a widget shows: with access keys Qt draws the same '&' convention as the model.
QString ShownText(const AnsiString& caption, bool accelChars) {
  // Stripped for measuring and for the accessible name. Without access keys an '&' is an ordinary
  // character and counts towards the width.
  return QtText::ToQt(accelChars ? StripAccelChars(caption) : caption);
}

// ColorOf gives an invalid colour for clNone and clDefault, and the widget then keeps the colour
// it has. An equal colour returns early, since setPalette makes Qt pass a palette change on to the
// widget and its children.
void SetPaletteColor(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  if (!c.isValid()) return;
  QPalette pal = w->palette();
  if (pal.color(role) == c) return;
  pal.setColor(role, c);
  w->setPalette(pal);
}

// The factor by which a box must grow so that `need` fits into `have`.
double Need(double need, double have) { return have > 0 ? std::max(1.0, need / have) : 1.0; }

// ---------------------------------------------------------------------------------------------
// Widgets. Each reports the clicks of its kind; keys go through the widget set's input filter.

class FormWindow : public QWidget {
public:
  explicit FormWindow(TCustomForm* form) : FForm(form) {}

protected:
  void closeEvent(QCloseEvent* e) override {
    // The close box asks the model, which hides or frees the form itself.
    e->ignore();
    ViewInput::CloseBox(FForm);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) ViewInput::Click(FForm);
  }

private:
  TCustomForm* FForm;
};

// A text drawn as the platform draws a label: access keys underlined, aligned, maybe wrapped.
class LabelWidget : public QWidget {
public:
  LabelWidget(TLabel* label, QWidget* parent) : QWidget(parent), FLabel(label) {}
  QString Text;
  int Flags = Qt::AlignLeft | Qt::AlignTop;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    style()->drawItemText(&p, rect(), Flags, palette(), isEnabled(), Text, QPalette::WindowText);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) ViewInput::Click(FLabel);
  }

private:
  TLabel* FLabel;
};

// Any other control: a plain area that reports its clicks.
class PlainWidget : public QWidget {
public:
  PlainWidget(TControl* control, QWidget* parent) : QWidget(parent), FControl(control) {}

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) ViewInput::Click(FControl);
  }

private:
  TControl* FControl;
};

class GroupWidget : public QGroupBox {
public:
  GroupWidget(TGroupBox* box, QWidget* parent) : QGroupBox(parent), FBox(box) {}

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QGroupBox::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) ViewInput::Click(FBox);
  }

private:
  TGroupBox* FBox;
};

// ---------------------------------------------------------------------------------------------

class GroupBoxView : public TQtView {
public:
  GroupBoxView(TQtWidgetSet& ws, TGroupBox* box, QWidget* parent) : TQtView(ws, box) {
    Attach(new GroupWidget(box, parent));
  }
  void Update(TViewProperty what) override {
    auto* w = static_cast<QGroupBox*>(FWidget.data());
    if (what == TViewProperty::Text) w->setTitle(QtText::ToQt(FControl->Caption()));
    else if (what == TViewProperty::Color) {
      SetPaletteColor(w, QPalette::Window, QtLook::ColorOf(FControl->Color()));
      // The box fills its background only when it has a colour of its own; with ParentColor the
      // parent shows through.
      w->setAutoFillBackground(!FControl->ParentColor());
    } else if (what == TViewProperty::Font) {
      TQtView::Update(what);
      SetPaletteColor(w, QPalette::WindowText, QtLook::ColorOf(FControl->Font()->Color()));
    } else TQtView::Update(what);
  }
  // Measured in real pixels with the font now set on the widget, so it compares with the model's
  // size only after that is multiplied by a scale, as FitScale and Place do. A box without a title
  // asks for no room.
  QSize TextNeed() const override {
    QFontMetrics fm(FWidget->font());
    const QString title = ShownText(FControl->Caption(), true);
    if (title.isEmpty()) return QSize(0, 0);
    return QSize(fm.horizontalAdvance(title) + 16, fm.height());
  }
};

class LabelView : public TQtView {
public:
  LabelView(TQtWidgetSet& ws, TLabel* label, QWidget* parent) : TQtView(ws, label) {
    Attach(new LabelWidget(label, parent));
  }
  TLabel* Label() const { return static_cast<TLabel*>(FControl); }
  LabelWidget* Widget() const { return static_cast<LabelWidget*>(FWidget.data()); }

  void Update(TViewProperty what) override {
    switch (what) {
      case TViewProperty::Text:
      case TViewProperty::Style: ApplyText(); break;
      case TViewProperty::Color: ApplyColor(); break;
      case TViewProperty::Font:
        TQtView::Update(what);
        SetPaletteColor(Widget(), QPalette::WindowText, QtLook::ColorOf(FControl->Font()->Color()));
        break;
      default: TQtView::Update(what);
    }
  }
  // A wrapped label asks for no width here, so Place does not widen it; its room is found by
  // FitScale below.
  QSize TextNeed() const override {
    TLabel* l = Label();
    const QString text = ShownText(l->Caption(), l->ShowAccelChar());
    if (text.isEmpty() || l->WordWrap()) return QSize(0, 0);
    QFontMetrics fm(FWidget->font());
    return QSize(fm.horizontalAdvance(text), fm.height());
  }
  // A right-aligned label keeps its right edge and grows to the left, a left-aligned one the other
  // way round, so labels that were lined up stay lined up.
  TGrowth Growth() const override {
    switch (Label()->Alignment()) {
      case taRightJustify: return TGrowth::Left;
      case taCenter: return TGrowth::Both;
      default: return TGrowth::Right;
    }
  }
  double FitScale() const override {
    TLabel* l = Label();
    if (!l->WordWrap()) return TQtView::FitScale();
    QFontMetrics fm(FWidget->font());
    const QString text = ShownText(l->Caption(), l->ShowAccelChar());
    if (text.isEmpty()) return 1.0;
    // A wrapped text gets room in both directions until its lines fit.
    const double f = QtLook::ScreenFactor();
    // Tries steps of 5%, because a wider box also wraps into fewer lines and the answer cannot be
    // had by division. At screen factor 1.0, a label of 100 by 26 whose text needs three lines of
    // 13 (39) fails at first; at 1.2 the box is 120 by 31, and if the text then takes two lines
    // (26) it fits. A single word wider than the box fails the width test.
    for (double s = 1.0; s < 4.0; s += 0.05) {
      QRect box(0, 0, Scaled(l->Width(), s * f), Scaled(l->Height(), s * f));
      QRect used = fm.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, text);
      if (used.width() <= box.width() && used.height() <= box.height()) return s;
    }
    return 4.0;
  }

private:
  void ApplyText() {
    TLabel* l = Label();
    LabelWidget* w = Widget();
    int flags = 0;
    switch (l->Alignment()) {
      case taRightJustify: flags |= Qt::AlignRight; break;
      case taCenter: flags |= Qt::AlignHCenter; break;
      default: flags |= Qt::AlignLeft; break;
    }
    switch (l->Layout()) {
      case tlCenter: flags |= Qt::AlignVCenter; break;
      case tlBottom: flags |= Qt::AlignBottom; break;
      default: flags |= Qt::AlignTop; break;
    }
    if (l->WordWrap()) flags |= Qt::TextWordWrap;
    if (l->ShowAccelChar()) flags |= Qt::TextShowMnemonic;
    w->Flags = flags;
    w->Text = QtText::ToQt(l->Caption());
    // A drawn text is read out by its accessible name.
    w->setAccessibleName(ShownText(l->Caption(), l->ShowAccelChar()));
    ApplyColor();
    w->update();
  }
  void ApplyColor() {
    SetPaletteColor(Widget(), QPalette::Window, QtLook::ColorOf(FControl->Color()));
    Widget()->setAutoFillBackground(!Label()->Transparent());
  }
};

class ButtonWidget : public QPushButton {
public:
  explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}
  std::function<bool()> RequestFocus;
  // Whether the model shows the button's focus mark now.
  std::function<bool()> FocusMark;

protected:
  void paintEvent(QPaintEvent*) override {
    // The focus mark is the model's, whatever Qt's own rule for keyboard focus says.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange);
    if (FocusMark && FocusMark()) option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    painter.drawControl(QStyle::CE_PushButton, option);
    if (option.state & QStyle::State_HasFocus) {
      // The platform's dotted frame inside the face, plain to see in every style.
      painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      // A height of 25 gives an inset of 4, and one of 12 the least, 3. The further -1 is there
      // because drawRect with a one-pixel pen covers a pixel more than the rectangle's width and
      // height.
      const int inset = std::max(3, height() / 6);
      painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The focus moves on the press, as the model allows; a refused move leaves the button up.
    if (e->button() == Qt::LeftButton && RequestFocus && !RequestFocus()) {
      e->accept();
      return;
    }
    QPushButton::mousePressEvent(e);
  }
};

class ButtonView : public TQtView {
public:
  ButtonView(TQtWidgetSet& ws, TButton* button, QWidget* parent) : TQtView(ws, button) {
    auto* w = new ButtonWidget(parent);
    w->RequestFocus = [this] { return RequestFocusByClick(); };
    w->FocusMark = [button] {
      TCustomForm* form = GetParentForm(button);
      return form && form->FocusMarks() && FocusedWindow() == button;
    };
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, w, [button] { ViewInput::Click(button); });
    Attach(w);
  }
  bool FocusOnPress() const override { return true; }
  void Update(TViewProperty what) override {
    auto* w = static_cast<QPushButton*>(FWidget.data());
    auto* b = static_cast<TButton*>(FControl);
    if (what == TViewProperty::Text) w->setText(QtText::ToQt(b->Caption()));
    else if (what == TViewProperty::Style) {
      w->setDefault(b->Default());
      w->setDown(b->Pushed());
    }
    else if (what == TViewProperty::Color) {
      // Push buttons keep the system's face.
    } else TQtView::Update(what);
  }
  QSize TextNeed() const override {
    QFontMetrics fm(FWidget->font());
    const QString text = ShownText(FControl->Caption(), true);
    return QSize(text.isEmpty() ? 0 : fm.horizontalAdvance(text) + 12, fm.height() + 4);
  }
  TGrowth Growth() const override { return TGrowth::Both; }
};

class SpeedButtonView : public TQtView {
public:
  SpeedButtonView(TQtWidgetSet& ws, TSpeedButton* button, QWidget* parent) : TQtView(ws, button) {
    auto* w = new QToolButton(parent);
    QObject::connect(w, &QToolButton::clicked, w, [button] { ViewInput::Click(button); });
    Attach(w);
  }
  void Update(TViewProperty what) override {
    auto* w = static_cast<QToolButton*>(FWidget.data());
    auto* b = static_cast<TSpeedButton*>(FControl);
    switch (what) {
      case TViewProperty::Style: {
        w->setAutoRaise(b->Flat());
        QPixmap glyph = QtLook::PixmapOf(*b->Glyph(), true, b->NumGlyphs());
        w->setIcon(QIcon(glyph));
        if (!glyph.isNull()) {
          const double f = QtLook::ScreenFactor();
          w->setIconSize(QSize(Scaled(glyph.width(), f), Scaled(glyph.height(), f)));
        }
        w->setDown(b->Down());
        ApplyText();
        break;
      }
      case TViewProperty::Text: ApplyText(); break;
      case TViewProperty::Color: break;
      default: TQtView::Update(what);
    }
  }
  QSize TextNeed() const override {
    const QString text = ShownText(FControl->Caption(), true);
    if (text.isEmpty()) return QSize(0, 0);
    auto* b = static_cast<TSpeedButton*>(FControl);
    QFontMetrics fm(FWidget->font());
    // Only one image of the strip is shown: a strip 32 wide with 2 glyphs counts as 16, plus the
    // spacing. The max keeps a count of 0 from dividing by zero.
    int glyph = b->Glyph()->Empty() ? 0 : b->Glyph()->Width() / std::max(1, b->NumGlyphs()) + b->Spacing();
    return QSize(fm.horizontalAdvance(text) + glyph + 8, 0);
  }

private:
  void ApplyText() {
    auto* w = static_cast<QToolButton*>(FWidget.data());
    QString text = QtText::ToQt(FControl->Caption());
    w->setText(text);
    w->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  }
};

class EditWidget : public QLineEdit {
public:
  EditWidget(TCustomEdit* edit, QWidget* parent) : QLineEdit(parent), FEdit(edit) {}
  std::function<bool()> RequestFocus;

protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Cleared first, so that a refused press or one with another button leaves no earlier press
    // standing, which the move and release handlers would take for a drag or a click.
    FPressed = false;
    if (e->button() == Qt::LeftButton && RequestFocus && !RequestFocus()) {
      e->accept();  // the focus stays where the model keeps it, and so does the caret
      return;
    }
    FPressed = e->button() == Qt::LeftButton;
    QLineEdit::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // After a refused press FPressed is false while the button is still held, and the move is
    // withheld; otherwise dragging would select text in an edit that did not get the focus.
    if (FPressed || !(e->buttons() & Qt::LeftButton)) QLineEdit::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    FPressed = false;
    QLineEdit::mouseReleaseEvent(e);
    if (click) ViewInput::Click(FEdit);
  }

private:
  TCustomEdit* FEdit;
  bool FPressed = false;
};

class EditView : public TQtView {
public:
  EditView(TQtWidgetSet& ws, TCustomEdit* edit, QWidget* parent) : TQtView(ws, edit) {
    auto* w = new EditWidget(edit, parent);
    w->RequestFocus = [this] { return RequestFocusByClick(); };
    // Text that Qt's editor changed on its own (paste, drop, input method) goes to the model,
    // which answers with the text it keeps.
    QObject::connect(w, &QLineEdit::textEdited, w, [this](const QString& text) {
      if (FApplying) return;
      ViewInput::TextEdited(Edit(), QtText::FromQt(text));
      if (FWidget) {
        // The model's text may differ from what was entered, so it is written back. ApplyText
        // skips an equal text and its own selection step with it, so the selection is applied
        // separately.
        ApplyText();
        ApplySelection();
      }
    });
    QObject::connect(w, &QLineEdit::selectionChanged, w, [this] { SelectionFromView(); });
    QObject::connect(w, &QLineEdit::cursorPositionChanged, w, [this] { SelectionFromView(); });
    Attach(w);
  }
  TCustomEdit* Edit() const { return static_cast<TCustomEdit*>(FControl); }
  QLineEdit* Line() const { return static_cast<QLineEdit*>(FWidget.data()); }

  bool FocusOnPress() const override { return true; }
  // Qt can change a line's selection as the focus arrives, so the model's is written again.
  void FocusApplied() override { ApplySelection(); }

  void Update(TViewProperty what) override {
    switch (what) {
      case TViewProperty::Text: ApplyText(); break;
      case TViewProperty::Selection: ApplySelection(); break;
      case TViewProperty::Color: SetPaletteColor(Line(), QPalette::Base, QtLook::ColorOf(FControl->Color())); break;
      case TViewProperty::Font:
        TQtView::Update(what);
        SetPaletteColor(Line(), QPalette::Text, QtLook::ColorOf(FControl->Font()->Color()));
        break;
      case TViewProperty::Style: {
        TCustomEdit* e = Edit();
        Line()->setReadOnly(e->ReadOnly());
        Line()->setEchoMode(e->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
        Line()->setFrame(e->BorderStyle() != bsNone);
        break;
      }
      default: TQtView::Update(what);
    }
  }
  // The width is 0 because a long text scrolls inside the line; only the height has to fit. At
  // screen factor 1.0 a font 15 high needs 19, so an edit 17 high asks for 19 / 17, about 1.12.
  QSize TextNeed() const override {
    QFontMetrics fm(FWidget->font());
    return QSize(0, fm.height() + 4);
  }

private:
  void ApplyText() {
    QString text = QtText::ToQt(Edit()->Text());
    // Writing an equal text would still throw the caret to the end and drop the selection.
    if (Line()->text() == text) return;
    // setText moves the caret, and Qt signals it at once; without the flag SelectionFromView would
    // store that caret in the model, and the ApplySelection below would have nothing to restore.
    FApplying = true;
    Line()->setText(text);
    FApplying = false;
    ApplySelection();
  }
  void ApplySelection() {
    // While SelectionFromView is writing to the model, an answer from here could apply a half-set
    // selection, with the new start but not yet the new length.
    if (FFromView) return;
    TCustomEdit* e = Edit();
    QLineEdit* w = Line();
    // With a selection the caret may stand at either end, so the start comes from selectionStart:
    // bcd selected in abcde is start 1, length 3. Without one, a caret after c is start 3, length
    // 0.
    int start = w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
    int length = w->hasSelectedText() ? w->selectedText().size() : 0;
    // Equal values are left alone, as setting them again would move the caret to the selection's
    // end even if the user had dragged leftwards.
    if (start == e->SelStart() && length == e->SelLength()) return;
    FApplying = true;
    if (e->SelLength() > 0) w->setSelection(e->SelStart(), e->SelLength());
    else w->setCursorPosition(e->SelStart());
    FApplying = false;
  }
  // The user moved the caret or the selection with the mouse: the model keeps it. Both sides count
  // in characters, which are single bytes in the model's code page.
  void SelectionFromView() {
    // Signals raised by the view's own writes, during the model's setters below, or for an edit
    // that the model does not count as focused are dropped, so they cannot overwrite the model's
    // selection.
    if (FApplying || FFromView || FocusedWindow() != FControl) return;
    QLineEdit* w = Line();
    int start = w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
    int length = w->hasSelectedText() ? w->selectedText().size() : 0;
    TCustomEdit* e = Edit();
    if (start == e->SelStart() && length == e->SelLength()) return;
    FFromView = true;
    e->SetSelStart(start);
    e->SetSelLength(length);
    FFromView = false;
  }
  bool FApplying = false;
  bool FFromView = false;
};

class ImageView : public TQtView {
public:
  ImageView(TQtWidgetSet& ws, TImage* image, QWidget* parent) : TQtView(ws, image) {
    auto* w = new QLabel(parent);
    w->setObjectName("Image");
    Attach(w);
  }
  void Update(TViewProperty what) override {
    if (what == TViewProperty::Style || what == TViewProperty::Bounds) {
      if (what == TViewProperty::Bounds) TQtView::Update(what);
      ApplyPicture();
    } else if (what != TViewProperty::Text && what != TViewProperty::Color) TQtView::Update(what);
  }
  void Place(double scale) override {
    TQtView::Place(scale);
    ApplyPicture();
  }

private:
  void ApplyPicture() {
    auto* w = static_cast<QLabel*>(FWidget.data());
    auto* image = static_cast<TImage*>(FControl);
    QStyle::StandardPixmap stock;
    switch (image->StockIcon()) {
      case siWarning: stock = QStyle::SP_MessageBoxWarning; break;
      case siError: stock = QStyle::SP_MessageBoxCritical; break;
      case siInformation: stock = QStyle::SP_MessageBoxInformation; break;
      case siQuestion: stock = QStyle::SP_MessageBoxQuestion; break;
      // SP_CustomBase lies above Qt's stock pictures and serves here as the mark for none, which
      // selects the image's own icon below.
      default: stock = QStyle::SP_CustomBase; break;
    }
    QPixmap picture;
    // Before the first layout the label may have no size, and 32 by 32 stands in. A stock icon is
    // square by the shorter side: a box of 48 by 32 gives 32.
    const QSize box = w->size().isEmpty() ? QSize(32, 32) : w->size();
    if (stock != QStyle::SP_CustomBase) {
      int side = std::min(box.width(), box.height());
      picture = w->style()->standardIcon(stock, nullptr, w).pixmap(QSize(side, side));
    } else {
      picture = QtLook::PixmapOf(*image->Icon());
    }
    w->setScaledContents(image->Stretch());
    w->setAlignment(image->Center() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    w->setPixmap(picture);
  }
};

class PlainView : public TQtView {
public:
  PlainView(TQtWidgetSet& ws, TControl* control, QWidget* parent) : TQtView(ws, control) {
    Attach(new PlainWidget(control, parent));
  }
  void Update(TViewProperty what) override {
    if (what == TViewProperty::Color) {
      SetPaletteColor(FWidget, QPalette::Window, QtLook::ColorOf(FControl->Color()));
      FWidget->setAutoFillBackground(!FControl->ParentColor());
    } else TQtView::Update(what);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TQtView::~TQtView() {
  // A Qt parent deletes its child widgets, so the widget may be gone already. Otherwise it is
  // unregistered while its address is still valid, and its signals are cut, so that deleting it
  // calls none of the handlers connected above.
  if (FWidget) {
    FWidgetSet.Unregister(FWidget);
    FWidget->disconnect();
    delete FWidget.data();
  }
}

void TQtView::Attach(QWidget* widget) {
  FWidget = widget;
  // Qt never moves the focus on its own: the model decides, and FocusView applies.
  widget->setFocusPolicy(Qt::NoFocus);
  FWidgetSet.Register(widget, this);
}

// The answer is read back from the model rather than assumed, since the request may be refused or
// end on another control. A control that cannot hold the focus, and one that has it already, lets
// the press through without a request.
bool TQtView::RequestFocusByClick() {
  auto* target = dynamic_cast<TWinControl*>(FControl);
  if (!target) return true;
  if (FocusedWindow() == target) return true;
  SetClickFocusing(true);
  ViewInput::FocusRequest(target);
  SetClickFocusing(false);
  return FWidget && FocusedWindow() == target;
}

// Font comes early because the layout measures with it; Text comes before Selection because new
// text moves the caret; Visible comes last, so that the widget appears with everything else in
// place.
void TQtView::UpdateAll() {
  for (TViewProperty p : {TViewProperty::Font, TViewProperty::Color, TViewProperty::Style, TViewProperty::Text,
                          TViewProperty::Selection, TViewProperty::Enabled, TViewProperty::Hint,
                          TViewProperty::Bounds, TViewProperty::Visible})
    Update(p);
}

void TQtView::Update(TViewProperty what) {
  if (!FWidget) return;
  switch (what) {
    case TViewProperty::Bounds: Place(FWidgetSet.Scale(FControl)); break;
    case TViewProperty::Visible: FWidget->setVisible(FControl->Visible()); break;
    case TViewProperty::Enabled: FWidget->setEnabled(FControl->Enabled()); break;
    case TViewProperty::Font: FWidget->setFont(QtLook::FontOf(*FControl->Font())); break;
    case TViewProperty::Hint: {
      bool show = FControl->ShowHint() && (!Application || Application->ShowHint());
      FWidget->setToolTip(show ? QtText::ToQt(QtText::ShortHint(FControl->Hint())) : QString());
      break;
    }
    default: break;
  }
}

// Room in the model's units to the left and right, up to the parent's edges or the nearest visible
// neighbour at the same height. With a client width of 300, a control from 10 to 90 and a
// neighbour starting at 120, there are 10 on the left and min(210, 30) = 30 on the right; less the
// gap, 8 and 28.
TQtView::TRoom TQtView::FreeRoom() const {
  constexpr int32_t Gap = 2;  // kept free between neighbours
  TWinControl* parent = FControl->Parent();
  if (!parent) return {};
  const int32_t left = FControl->Left(), right = left + FControl->Width();
  const int32_t top = FControl->Top(), bottom = top + FControl->Height();
  TRoom room{left, parent->ClientWidth() - right};
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* s = parent->Controls(i);
    if (s == FControl || !s->Visible()) continue;
    if (s->Top() >= bottom || s->Top() + s->Height() <= top) continue;  // not beside it
    if (s->Left() >= right) room.Right = std::min(room.Right, s->Left() - right);
    else if (s->Left() + s->Width() <= left) room.Left = std::min(room.Left, left - (s->Left() + s->Width()));
    else return {};  // overlapping: nothing is free
  }
  return {std::max(0, room.Left - Gap), std::max(0, room.Right - Gap)};
}

int32_t TQtView::GrowthRoom() const {
  switch (Growth()) {
    case TGrowth::None: return 0;
    case TGrowth::Right: return FreeRoom().Right;
    case TGrowth::Left: return FreeRoom().Left;
    case TGrowth::Both: {
      TRoom r = FreeRoom();
      // Growth is equal on both sides to keep the centre in place, so the narrower side decides: 8
      // and 28 give 16.
      return 2 * std::min(r.Left, r.Right);
    }
  }
  return 0;
}

// Free room beside the control is used first, and only what is still lacking is asked for as
// scale. At screen factor 1.0 a control of 80 by 13 with 28 free on its growing side and a text of
// 120 by 17 asks for max(120 / 108, 17 / 13), about 1.31. Height has no free room to draw on.
double TQtView::FitScale() const {
  const QSize need = TextNeed();
  if (!FWidget || (need.width() <= 0 && need.height() <= 0)) return 1.0;
  const double f = QtLook::ScreenFactor();
  double width = FControl->Width() + (need.width() > FControl->Width() * f ? GrowthRoom() : 0);
  return std::max(Need(need.width(), width * f), Need(need.height(), FControl->Height() * f));
}

void TQtView::Place(double scale) {
  if (!FWidget) return;
  QRect r(Scaled(FControl->Left(), scale), Scaled(FControl->Top(), scale), std::max(0, Scaled(FControl->Width(), scale)),
          std::max(0, Scaled(FControl->Height(), scale)));
  // Only the form's direct children are shifted; deeper ones move with their parent's widget.
  if (FControl->Parent() && FControl->Parent() == GetParentForm(FControl))
    if (TQtFormView* form = FWidgetSet.FormView(FControl)) r.translate(form->ContentShift(), 0);
  const int need = TextNeed().width();
  if (need > r.width() && Growth() != TGrowth::None) {
    // Grows by no more than the text lacks, nor beyond the free room: at 1.31 a width of 80
    // becomes 105, a text of 120 lacks 15, and 28 free units scale to 37, so 15 are added.
    int extra = std::min(need - r.width(), Scaled(GrowthRoom(), scale));
    switch (Growth()) {
      case TGrowth::Right: r.setWidth(r.width() + extra); break;
      case TGrowth::Left: r.setLeft(r.left() - extra); break;
      case TGrowth::Both: r.adjust(-extra / 2, 0, extra - extra / 2, 0); break;
      case TGrowth::None: break;
    }
  }
  FWidget->setGeometry(r);
}

// ---------------------------------------------------------------------------------------------
// Forms.

TQtFormView::TQtFormView(TQtWidgetSet& widgetSet, TCustomForm* form) : TQtView(widgetSet, form) {
  auto* w = new FormWindow(form);
  w->setObjectName(QtText::ToQt(form->Name()));
  Attach(w);
}

TCustomForm* TQtFormView::Form() const { return static_cast<TCustomForm*>(FControl); }

double TQtFormView::Scale() {
  if (FDirty) Relayout();
  return FScale;
}

// A visible form is laid out at once. On a hidden one only the flag is set, so a run of changes
// costs one layout, made when Scale is asked for or when ApplyVisible shows the form.
void TQtFormView::Invalidate() {
  FDirty = true;
  if (FWidget && FWidget->isVisible()) Relayout();
}

namespace {
void CollectViews(TQtWidgetSet& ws, const TWinControl* parent, std::vector<TQtView*>& views) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (TQtView* v = ws.View(c)) views.push_back(v);
    if (auto* w = dynamic_cast<TWinControl*>(c)) CollectViews(ws, w, views);
  }
}
}  // namespace

void TQtFormView::Relayout() {
  // Cleared first, so that a call of Scale during this pass returns FScale instead of starting
  // another layout.
  FDirty = false;
  TCustomForm* form = Form();
  if (!FWidget || form->IsDestroying()) return;
  std::vector<TQtView*> views;
  CollectViews(FWidgetSet, form, views);
  double fit = 1.0;
  // One factor serves the whole form, the largest that a visible control needs, so the design
  // keeps its proportions; hidden controls do not count. A screen factor of 1.25 and a largest fit
  // of 1.2 give 1.5.
  for (TQtView* v : views)
    if (v->Control()->Visible()) fit = std::max(fit, v->FitScale());
  FScale = QtLook::ScreenFactor() * fit;
  // The form goes first: its Place works out the shift that the children's Place then adds.
  Place(FScale);
  for (TQtView* v : views) v->Place(FScale);
}

void TQtFormView::Place(double scale) {
  TCustomForm* form = Form();
  QWidget* w = FWidget;
  if (!w) return;
  QSize client(std::max(1, Scaled(form->ClientWidth(), scale)), std::max(1, Scaled(form->ClientHeight(), scale)));
  bool sizeable = form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin;
  // A fixed window too narrow for its title grows, its controls kept in the middle.
  const int title = sizeable ? 0 : TitleNeed(w->windowFlags());
  // A client 120 wide under a title that needs 260 becomes 260 wide, and the controls move right
  // by 70.
  FShift = title > client.width() ? (title - client.width()) / 2 : 0;
  client.setWidth(std::max(client.width(), title));
  if (sizeable) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(client);
  } else {
    w->setFixedSize(client);
  }
  // Screen positions follow the model at the screen's factor; a centred form is centred on the
  // real screen or form, since its size here is the one that fits its texts.
  const double f = QtLook::ScreenFactor();
  QPoint topLeft(Scaled(form->Left(), f), Scaled(form->Top(), f));
  QWidget* center = nullptr;
  switch (form->Position()) {
    // The main form itself, and a form whose centre window is hidden or missing, go to the middle
    // of the screen instead.
    case poMainFormCenter:
      if (Application && Application->MainForm() != form) center = FWidgetSet.Widget(Application->MainForm());
      break;
    case poOwnerFormCenter:
      if (auto* owner = dynamic_cast<TCustomForm*>(form->Owner())) center = FWidgetSet.Widget(owner);
      break;
    default: break;
  }
  QRect frame = w->frameGeometry();
  // The frame's margins are the difference of the two sizes, added to the new client size: a frame
  // of 410 by 330 around 400 by 300 makes a client of 500 by 400 take 510 by 430. Before the
  // window is first shown Qt knows no frame, and the margins are 0.
  QSize outer = frame.size() - w->geometry().size() + client;
  if (center && center->isVisible()) {
    topLeft = center->frameGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2);
  } else if (form->Position() == poScreenCenter || form->Position() == poDesktopCenter ||
             form->Position() == poMainFormCenter || form->Position() == poOwnerFormCenter) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    topLeft = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
  } else if (form->Position() != poDesigned && form->Position() != poDefaultSizeOnly) {
    return;  // the window system places it
  }
  // The first move is made even to the same position, since an explicit move is what tells Qt that
  // the window has a place of its own.
  if (!FPlaced || w->pos() != topLeft) w->move(topLeft);
  FPlaced = true;
}

void TQtFormView::Update(TViewProperty what) {
  if (!FWidget) return;
  switch (what) {
    case TViewProperty::Text:
      FWidget->setWindowTitle(QtText::ToQt(Form()->Caption()));
      Invalidate();  // the title may need a wider window
      break;
    case TViewProperty::Style:
      ApplyStyle();
      ApplyIcon();
      Invalidate();
      break;
    case TViewProperty::Visible: ApplyVisible(); break;
    case TViewProperty::Color: SetPaletteColor(FWidget, QPalette::Window, QtLook::ColorOf(Form()->Color())); break;
    case TViewProperty::Bounds: Invalidate(); break;
    case TViewProperty::Enabled:
      // A disabled form keeps its look and takes no input; the input filter asks the model.
      break;
    case TViewProperty::FocusMarks:
      // ButtonWidget asks the model for the mark only as it paints, so a repaint is all it takes.
      for (QPushButton* button : FWidget->findChildren<QPushButton*>()) button->update();
      break;
    default: TQtView::Update(what);
  }
}

void TQtFormView::ApplyStyle() {
  TCustomForm* form = Form();
  TBorderIcons icons = form->BorderIcons();
  Qt::WindowFlags flags;
  switch (form->BorderStyle()) {
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: flags = Qt::Window; break;
  }
  // A modal form is a dialog of the window it was opened from: no taskbar entry of its own, and
  // it can be neither minimised nor maximised apart from it.
  if (form->Modal() && flags == Qt::Window) flags = Qt::Dialog;
  if (form->BorderStyle() == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // CustomizeWindowHint turns off Qt's default title buttons, so just those added below are
    // asked for; without biSystemMenu there are none, whatever the other icons say.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons.Contains(biSystemMenu)) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      bool minMax = !form->Modal() && (form->BorderStyle() == bsSingle || form->BorderStyle() == bsSizeable);
      if (minMax && icons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
      if (minMax && icons.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
      bool help = form->BorderStyle() == bsDialog ||
                  (!icons.Contains(biMinimize) && !icons.Contains(biMaximize));
      if (help && icons.Contains(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
    }
  }
  // setWindowFlags hides the window and may create it anew, so equal flags are left alone to spare
  // a visible form the flicker.
  if (FWidget->windowFlags() == flags) return;
  bool shown = FWidget->isVisible();
  FWidget->setWindowFlags(flags);  // hides the window
  if (shown) FWidget->show();
}

int TQtFormView::TitleNeed(Qt::WindowFlags flags) const {
  if (flags & Qt::FramelessWindowHint) return 0;
  const QString title = FWidget->windowTitle();
  if (title.isEmpty()) return 0;
  // Window managers draw titles bold in about the size of the system's font, beside the window's
  // icon and its buttons, each of which a usual theme gives about 24 pixels.
  QFont font = QApplication::font();
  font.setBold(true);
  // The icon, and the minimise and maximise buttons, which some window managers (openbox among
  // them) draw on every window, whatever it asks for.
  int items = 3;
  for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowContextHelpButtonHint})
    if (flags & button) ++items;
  const double f = QtLook::ScreenFactor();
  // With a close button and no help button items is 4, which adds 4 * 24 + 24 = 120 pixels to the
  // text at factor 1.0 and 180 at 1.5. The text is already measured in real pixels and is not
  // scaled.
  return QFontMetrics(font).horizontalAdvance(title) + Scaled(items * 24 + 24, f);
}

void TQtFormView::ApplyOwner() {
  QWidget* owner = Form()->Modal() ? FOwner.data() : nullptr;
  if (owner && !owner->isVisible()) owner = nullptr;
  // winId makes Qt create the native window, without which windowHandle may be null and the link
  // would not be made. A form that is not modal, or whose owner is hidden, gets a null parent,
  // which clears an earlier one.
  if (owner) owner->winId();
  FWidget->winId();
  // Read by the window system as the window is shown, so it is set after the flags, which may
  // make the window anew.
  if (QWindow* window = FWidget->windowHandle()) window->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

void TQtFormView::ApplyIcon() {
  QPixmap icon = QtLook::PixmapOf(*Form()->Icon());
  if (icon.isNull() && Application && Form()->BorderStyle() != bsDialog) icon = QtLook::PixmapOf(*Application->Icon());
  FWidget->setWindowIcon(icon.isNull() ? QIcon() : QIcon(icon));
}

void TQtFormView::ApplyVisible() {
  TCustomForm* form = Form();
  if (!form->Visible()) {
    FWidget->hide();
    return;
  }
  // A form already on the screen is left alone, so a repeated update neither raises it nor undoes
  // what the user did to its window state.
  if (FWidget->isVisible()) return;
  // Settings that the model changes without telling (the icon) are read as the form appears.
  ApplyStyle();
  ApplyIcon();
  ApplyOwner();
  // After the style, since the title's need depends on the flags, and before the show, so that the
  // window appears at its final size.
  Relayout();
  switch (form->WindowState()) {
    case wsMaximized: FWidget->showMaximized(); break;
    case wsMinimized: FWidget->showMinimized(); break;
    default: FWidget->show(); break;
  }
  FWidget->raise();
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TQtView> CreateQtView(TQtWidgetSet& ws, TControl* control, QWidget* parent) {
  std::unique_ptr<TQtView> view;
  // A form is a window of its own, so it takes no parent widget and returns before the stacking
  // among siblings below.
  if (auto* form = dynamic_cast<TCustomForm*>(control)) return std::make_unique<TQtFormView>(ws, form);
  if (auto* edit = dynamic_cast<TCustomEdit*>(control)) view = std::make_unique<EditView>(ws, edit, parent);
  else if (auto* button = dynamic_cast<TButton*>(control)) view = std::make_unique<ButtonView>(ws, button, parent);
  else if (auto* speed = dynamic_cast<TSpeedButton*>(control)) view = std::make_unique<SpeedButtonView>(ws, speed, parent);
  else if (auto* label = dynamic_cast<TLabel*>(control)) view = std::make_unique<LabelView>(ws, label, parent);
  else if (auto* group = dynamic_cast<TGroupBox*>(control)) view = std::make_unique<GroupBoxView>(ws, group, parent);
  else if (auto* image = dynamic_cast<TImage*>(control)) view = std::make_unique<ImageView>(ws, image, parent);
  else view = std::make_unique<PlainView>(ws, control, parent);
  // Windowed controls lie above the parent's graphic controls, as the window system draws them.
  if (dynamic_cast<TWinControl*>(control)) view->Widget()->raise();
  else view->Widget()->lower();
  return view;
}
