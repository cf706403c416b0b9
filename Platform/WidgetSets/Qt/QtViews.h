// The native widget of each kind of control: it shows the model's state and reports the user's
// input back through ViewInput. The model decides; a view never changes the model on its own.
#pragma once

#include "Controls.h"
#include "WidgetSet.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class TQtWidgetSet;

class TQtView {
public:
  TQtView(TQtWidgetSet& widgetSet, TControl* control) : FWidgetSet(widgetSet), FControl(control) {}
  virtual ~TQtView();
  TQtView(const TQtView&) = delete;
  TQtView& operator=(const TQtView&) = delete;

  TControl* Control() const { return FControl; }
  QWidget* Widget() const { return FWidget; }

  // Reads `what` again from the control.
  virtual void Update(TViewProperty what);
  // Reads everything.
  void UpdateAll();
  // The room in pixels that the control's text needs (0: no need in that direction).
  virtual QSize TextNeed() const { return QSize(0, 0); }
  // Where the control may take free room beside it in its parent before the layout grows.
  enum class TGrowth { None, Right, Left, Both };
  virtual TGrowth Growth() const { return TGrowth::None; }
  // How much the whole layout must grow for the control's text to fit, once the control has taken
  // the free room beside it; 1 when it fits as designed.
  virtual double FitScale() const;
  // Puts the widget at the control's designed bounds times `scale`, widened into the free room
  // beside it as far as its text needs.
  virtual void Place(double scale);
  // Qt's keyboard focus moved here because the model focused the control.
  virtual void FocusApplied() {}
  // Whether a press of the mouse asks the model for the focus (and waits for its answer).
  virtual bool FocusOnPress() const { return false; }

protected:
  // The designed free room of the parent left and right of the control, up to its neighbours.
  struct TRoom {
    int32_t Left = 0;
    int32_t Right = 0;
  };
  TRoom FreeRoom() const;
  int32_t GrowthRoom() const;
  // Takes the widget that shows the control; the view owns it from now on.
  void Attach(QWidget* widget);
  // For views that take the focus on a press: asks the model, true when it gave the focus.
  bool RequestFocusByClick();

  TQtWidgetSet& FWidgetSet;
  TControl* FControl;
  QPointer<QWidget> FWidget;
};

// The view of a form: a top-level window whose children are laid out at the form's scale.
class TQtFormView : public TQtView {
public:
  TQtFormView(TQtWidgetSet& widgetSet, TCustomForm* form);

  TCustomForm* Form() const;
  void Update(TViewProperty what) override;
  void Place(double scale) override;
  // The factor of the whole layout: the screen's against 96 dots per inch, times what the texts
  // of the form need to fit.
  double Scale();
  // Something in the form changed its size or text: lay it out again (now when it is shown,
  // else before it is shown).
  void Invalidate();
  void Relayout();
  // The window that a modal run of the form belongs to (null: none); it takes effect as the form
  // is shown.
  void SetOwnerWindow(QWidget* owner) { FOwner = owner; }
  // How far the form's own controls lie right of their designed place: a window widened for its
  // title keeps them in its middle.
  int ContentShift() const { return FShift; }

private:
  void ApplyStyle();
  void ApplyIcon();
  void ApplyOwner();
  void ApplyVisible();
  // The client width that the window manager's caption bar needs to show the whole title.
  int TitleNeed(Qt::WindowFlags flags) const;
  bool FDirty = true;
  bool FPlaced = false;
  double FScale = 1.0;
  int FShift = 0;
  QPointer<QWidget> FOwner;
};

// A view for `control`, whose widget is a child of `parent` (none for a form).
std::unique_ptr<TQtView> CreateQtView(TQtWidgetSet& widgetSet, TControl* control, QWidget* parent);
