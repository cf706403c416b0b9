#include "QtWidgetSet.h"

#include "Forms.h"
#include "QtBoxes.h"
#include "QtKeys.h"
#include "QtLook.h"
#include "QtText.h"
#include "QtViews.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

// Every event of a view's widget passes here first: keys go to the model and never to Qt's own
// handling, and a control that the model does not let the user click takes no mouse input.
class TQtWidgetSet::InputFilter : public QObject {
public:
  explicit InputFilter(TQtWidgetSet& ws) : FWidgetSet(ws) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp) {
      if (event->type() == QEvent::Quit) {
        ViewInput::Quit();
        return true;
      }
      return false;
    }
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) && !ForView())
      return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Claiming the key keeps Qt's shortcuts and mnemonics out: access keys are the model's.
        event->accept();
        return true;
      case QEvent::KeyPress: FWidgetSet.KeyPressed(static_cast<QKeyEvent&>(*event)); return true;
      case QEvent::KeyRelease: FWidgetSet.KeyReleased(static_cast<QKeyEvent&>(*event)); return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu: {
        TControl* control = FWidgetSet.ControlOf(watched);
        return control && !control->CanClick();
      }
      case QEvent::WindowActivate:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) FWidgetSet.WindowActivated(w);
        return false;
      default: return false;
    }
  }

private:
  // Keys go where Qt's focus is; a system box (the open dialog, a picker) is no view and keeps
  // its own keys.
  bool ForView() const {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    return !target || FWidgetSet.ControlOf(target->window());
  }

  TQtWidgetSet& FWidgetSet;
};

TQtWidgetSet::TQtWidgetSet() : FFilter(std::make_unique<InputFilter>(*this)) {
  if (!qApp) throw std::logic_error("TQtWidgetSet needs a QApplication");
  // The model ends the program; the last window closing does not.
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(FFilter.get());
  // The model places centred forms on a screen of this size.
  if (Screen)
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const double f = QtLook::ScreenFactor();
      QRect area = screen->availableGeometry();
      Screen->SetSize(static_cast<int32_t>(area.width() / f), static_cast<int32_t>(area.height() / f));
    }
}

TQtWidgetSet::~TQtWidgetSet() {
  FClosing = true;
  if (qApp) qApp->removeEventFilter(FFilter.get());
  // Forms first: their windows take their children's widgets with them.
  for (auto& [control, view] : FViews)
    if (view->Widget() && view->Widget()->isWindow()) delete view->Widget();
  FViews.clear();
  FByWidget.clear();
}

// --- Views

TQtView* TQtWidgetSet::View(const TControl* control) const {
  auto it = FViews.find(control);
  return it == FViews.end() ? nullptr : it->second.get();
}

TQtFormView* TQtWidgetSet::FormView(const TControl* control) const {
  TCustomForm* form = GetParentForm(control);
  return form ? static_cast<TQtFormView*>(View(form)) : nullptr;
}

QWidget* TQtWidgetSet::Widget(const TControl* control) {
  TQtView* view = View(control);
  if (!view) return nullptr;
  if (TQtFormView* form = FormView(control)) form->Scale();
  return view->Widget();
}

TControl* TQtWidgetSet::ControlOf(const QObject* widget) const {
  TQtView* view = FByWidget.value(widget);
  return view ? view->Control() : nullptr;
}

double TQtWidgetSet::Scale(const TControl* control) {
  TQtFormView* form = FormView(control);
  return form ? form->Scale() : QtLook::ScreenFactor();
}

void TQtWidgetSet::Register(QWidget* widget, TQtView* view) {
  FByWidget.insert(widget, view);
  widget->installEventFilter(FFilter.get());
  QObject::connect(widget, &QObject::destroyed, FFilter.get(), [this](QObject* w) { Forget(w); });
}

void TQtWidgetSet::Unregister(QWidget* widget) {
  FByWidget.remove(widget);
  widget->removeEventFilter(FFilter.get());
}

void TQtWidgetSet::Forget(const QObject* widget) {
  TQtView* view = FByWidget.take(widget);
  if (!view || FClosing) return;
  // A widget that went with its parent's takes its view along; the model's DestroyView for that
  // control then finds nothing to do.
  auto it = FViews.find(view->Control());
  if (it != FViews.end() && it->second.get() == view) {
    auto node = FViews.extract(it);
  }
}

void TQtWidgetSet::CreateView(TControl* control) {
  if (!control || View(control)) return;
  QWidget* parent = nullptr;
  if (control->Parent())
    if (TQtView* p = View(control->Parent())) parent = p->Widget();
  std::unique_ptr<TQtView> view = CreateQtView(*this, control, parent);
  TQtView* v = view.get();
  FViews[control] = std::move(view);
  v->UpdateAll();
  if (TQtFormView* form = FormView(control); form && form != v) form->Invalidate();
}

void TQtWidgetSet::DestroyView(TControl* control) {
  // The control is being destroyed: only its address may be used here.
  auto it = FViews.find(control);
  if (it == FViews.end()) return;
  auto node = FViews.extract(it);
}

void TQtWidgetSet::UpdateView(TControl* control, TViewProperty what) {
  TQtView* view = View(control);
  if (!view) return;
  view->Update(what);
  switch (what) {
    case TViewProperty::Bounds:
    case TViewProperty::Text:
    case TViewProperty::Font:
    case TViewProperty::Visible:
    case TViewProperty::Style:
      if (TQtFormView* form = FormView(control); form && form != view) form->Invalidate();
      break;
    default: break;
  }
}

void TQtWidgetSet::FocusView(TWinControl* control) {
  if (!control) {
    if (QWidget* f = QApplication::focusWidget(); f && FByWidget.contains(f)) f->clearFocus();
    return;
  }
  TQtView* view = View(control);
  if (!view || !view->Widget()) return;
  QWidget* w = view->Widget();
  QWidget* window = w->window();
  if (window->isVisible() && !window->isActiveWindow()) {
    window->raise();
    window->activateWindow();
  }
  if (QApplication::focusWidget() != w) w->setFocus(Qt::OtherFocusReason);
  view->FocusApplied();
}

void TQtWidgetSet::ModalChanged(TCustomForm* form, bool modal) {
  if (modal && !View(form)) form->HandleNeeded();  // the view takes its owner before it shows
  auto* view = static_cast<TQtFormView*>(View(form));
  if (!view) return;
  // The form belongs to the window it was opened from: the active form's.
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  view->SetOwnerWindow(modal && active && active != form ? Widget(active) : nullptr);
}

void TQtWidgetSet::WindowActivated(QWidget* window) {
  auto* form = dynamic_cast<TCustomForm*>(ControlOf(window));
  if (!form) return;
  TWinControl* focus = FocusedWindow();
  if (focus && GetParentForm(focus) == form) return;
  if (!form->CanClick()) {
    // A disabled form cannot become active: the window that holds the focus comes back.
    if (QWidget* w = focus ? Widget(focus) : nullptr) {
      QPointer<QWidget> back = w->window();
      QTimer::singleShot(0, back, [back] {
        if (back) back->activateWindow();
      });
    }
    return;
  }
  ViewInput::FocusRequest(form);
}

// --- Input

void TQtWidgetSet::KeyPressed(const QKeyEvent& event) {
  const WORD key = QtKeys::VirtualKey(event);
  const TShiftState shift = QtKeys::ShiftState(event.modifiers());
  const std::vector<char> chars = QtKeys::Chars(event);
  // The characters go to the control that the key went down in, as the window system posts
  // them there; a key that the dialog handling took types none, and when the key's handling
  // freed that control, they are dropped.
  TWinControl* target = FocusedWindow();
  const bool hadView = target && View(target);
  if (key && ViewInput::KeyDown(nullptr, key, shift)) return;
  if (chars.empty()) return;
  if (target && hadView && !View(target)) return;
  for (char ch : chars) ViewInput::Char(target, ch, shift);
}

void TQtWidgetSet::KeyReleased(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return;  // the window system repeats key downs only
  if (WORD key = QtKeys::VirtualKey(event)) ViewInput::KeyUp(nullptr, key, QtKeys::ShiftState(event.modifiers()));
}

// --- The message loop

void TQtWidgetSet::HandleMessage() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TQtWidgetSet::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// --- System boxes

QWidget* TQtWidgetSet::OwnerWindow(HWND owner) const {
  for (const auto& [control, view] : FViews)
    if (control->ControlHandle() == owner && view->Widget() && view->Widget()->window()->isVisible())
      return view->Widget()->window();
  // The application's window owns the boxes of the whole program: they stack above the active form.
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  TQtView* view = active ? View(active) : nullptr;
  return view && view->Widget() && view->Widget()->isVisible() ? view->Widget() : nullptr;
}

void TQtWidgetSet::ShowMessageBox(HWND owner, const AnsiString& caption, const AnsiString& text, TBoxIcon icon) {
  QMessageBox::Icon qicon = QMessageBox::NoIcon;
  switch (icon) {
    case TBoxIcon::Error: qicon = QMessageBox::Critical; break;
    case TBoxIcon::Warning: qicon = QMessageBox::Warning; break;
    case TBoxIcon::Information: qicon = QMessageBox::Information; break;
    case TBoxIcon::Question: qicon = QMessageBox::Question; break;
    case TBoxIcon::None: break;
  }
  QMessageBox box(qicon, QtText::ToQt(caption), QtText::ToQt(text), QMessageBox::Ok, OwnerWindow(owner));
  box.setObjectName("MessageBox");
  box.setTextFormat(Qt::PlainText);
  // The system's message box says "OK" in Bulgarian too.
  box.button(QMessageBox::Ok)->setText("OK");
  box.exec();
}

namespace {
// "Text|*.txt|All|*.*" as Qt's name filters; the window system's "*.*" matches every name.
QStringList NameFilters(const AnsiString& filter) {
  QStringList parts = QtText::ToQt(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
    }
    filters << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
  }
  return filters;
}
}  // namespace

std::optional<AnsiString> TQtWidgetSet::OpenFileBox(const TOpenFileRequest& request) {
  QFileDialog box(OwnerWindow(request.Owner));
  box.setObjectName("OpenFileBox");
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  // Without FileMustExist any name may be typed; the caller checks it.
  box.setFileMode(request.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Without a title of the caller's the box keeps Qt's own, in the program's language.
  if (!request.Title.empty()) box.setWindowTitle(QtText::ToQt(request.Title));
  QStringList filters = NameFilters(request.Filter);
  if (!filters.isEmpty()) {
    box.setNameFilters(filters);
    int index = request.FilterIndex - 1;
    if (index >= 0 && index < filters.size()) box.selectNameFilter(filters[index]);
  }
  if (!request.DefaultExt.empty()) box.setDefaultSuffix(QtText::ToQt(request.DefaultExt));

  // The name chosen last is offered again, in its folder; else the folder of the last box.
  QString name = QtText::ToQt(request.FileName);
  QString folder = QtText::ToQt(request.InitialDir);
  QFileInfo info(name);
  if (folder.isEmpty() && !name.isEmpty() && name.contains('/')) folder = info.absolutePath();
  if (folder.isEmpty()) folder = FLastOpenFolder;
  if (folder.isEmpty()) folder = QDir::currentPath();
  box.setDirectory(folder);
  if (!name.isEmpty()) box.selectFile(name.contains('/') ? info.fileName() : name);

  if (box.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  FLastOpenFolder = QFileInfo(chosen.first()).absolutePath();
  return QtText::LocalNameFromQt(chosen.first());
}

std::optional<AnsiString> TQtWidgetSet::BrowseForFolder(const TFolderBrowseRequest& request) {
  TQtFolderBrowseBox box(request, OwnerWindow(request.Owner));
  box.show();
  if (request.OnInitialized) request.OnInitialized(box);
  if (!RunBox(box)) return std::nullopt;
  QString path = box.SelectedPath();
  if (path.isEmpty()) return std::nullopt;
  return QtText::LocalNameFromQt(path);
}

std::optional<AnsiString> TQtWidgetSet::BrowseForComputer(const TComputerBrowseRequest& request) {
  TQtComputerBrowseBox box(request, OwnerWindow(request.Owner));
  if (!RunBox(box)) return std::nullopt;
  int index = box.SelectedIndex();
  if (index < 0 || index >= static_cast<int>(box.Names().size())) return std::nullopt;
  return box.Names()[static_cast<std::size_t>(index)];
}
