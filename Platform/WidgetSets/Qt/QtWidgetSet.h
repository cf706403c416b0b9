// The widget set of real windows: every control and box of the model through Qt 6 Widgets.
// A QApplication must exist before it is constructed and outlive it.
#pragma once

#include "WidgetSet.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <unordered_map>

class QWidget;
class QKeyEvent;
class TQtView;
class TQtFormView;

class TQtWidgetSet final : public TWidgetSet {
public:
  TQtWidgetSet();
  ~TQtWidgetSet() override;

  void CreateView(TControl* control) override;
  void DestroyView(TControl* control) override;
  void UpdateView(TControl* control, TViewProperty what) override;
  void FocusView(TWinControl* control) override;
  void ModalChanged(TCustomForm* form, bool modal) override;

  void HandleMessage() override;
  void ProcessMessages() override;

  void ShowMessageBox(HWND owner, const AnsiString& caption, const AnsiString& text, TBoxIcon icon) override;
  std::optional<AnsiString> OpenFileBox(const TOpenFileRequest& request) override;
  std::optional<AnsiString> BrowseForFolder(const TFolderBrowseRequest& request) override;
  std::optional<AnsiString> BrowseForComputer(const TComputerBrowseRequest& request) override;

  // The widget that shows `control`, or null; a form's layout is brought up to date first.
  QWidget* Widget(const TControl* control);
  // The control that `widget` shows, or null.
  TControl* ControlOf(const QObject* widget) const;
  // The factor of the layout of the form that holds `control` (see TQtFormView::Scale).
  double Scale(const TControl* control);

  // --- For the views.
  TQtView* View(const TControl* control) const;
  TQtFormView* FormView(const TControl* control) const;
  // Registers the widget of a view and routes its input through the model.
  void Register(QWidget* widget, TQtView* view);
  void Unregister(QWidget* widget);
  // The top-level window that shows the control that a handle names (a control's or the
  // application's), for the owner of a box; null when none is shown.
  QWidget* OwnerWindow(HWND owner) const;

private:
  class InputFilter;
  friend class InputFilter;
  void KeyPressed(const QKeyEvent& event);
  void KeyReleased(const QKeyEvent& event);
  void WindowActivated(QWidget* window);
  void Forget(const QObject* widget);

  std::unordered_map<const TControl*, std::unique_ptr<TQtView>> FViews;
  QHash<const QObject*, TQtView*> FByWidget;
  std::unique_ptr<InputFilter> FFilter;
  QString FLastOpenFolder;
  bool FClosing = false;
};
