// What the suites of the Qt widget set share: the widget set installed for one test, input as
// the keyboard and the mouse give it, and a driver for the boxes that run their own loops.
#pragma once

#include "QtText.h"
#include "QtWidgetSet.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <ostream>

// How the suites print Qt's values.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

// Installs a Qt widget set for the scope of a test.
class TQtScope {
public:
  TQtScope() : FPrevious(SetWidgetSet(&FWidgetSet)) {}
  ~TQtScope() {
    QApplication::processEvents();
    SetWidgetSet(FPrevious);
  }
  TQtWidgetSet* operator->() { return &FWidgetSet; }
  TQtWidgetSet& operator*() { return FWidgetSet; }

private:
  TQtWidgetSet FWidgetSet;
  TWidgetSet* FPrevious;
};

// Lets Qt deliver what is pending, the window system's activation included.
inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTest::qWait(2);
  }
}

// A key as the keyboard gives it, to whatever widget has Qt's focus.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::sendKeyEvent(QTest::Press, target, key, text, mods);
  QWidget* after = QApplication::focusWidget();
  QTest::sendKeyEvent(QTest::Release, after ? after : target, key, text, mods);
}

// Types each character of a UTF-8 text.
inline void Type(const char* utf8) {
  for (QChar ch : QString::fromUtf8(utf8)) PressKey(static_cast<Qt::Key>(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
}

inline void ClickAt(QWidget* w, QPoint at = QPoint()) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
}

// Runs `action` once after `ms`, unless the scope that owns the timer ends first: what a test arms
// ends with the test, and nothing it captured is touched after it.
class TTestTimer {
public:
  TTestTimer(int ms, std::function<void()> action) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, std::move(action));
    FTimer.start(ms);
  }

private:
  QTimer FTimer;
};

// Lets the single-shot timers still armed after the last test fire while the application lives,
// so that one that outlived its test fails under the sanitizer on every run, not only on a slow
// machine. Qt keeps such timers as children of the event dispatcher.
inline void FireStrayTimers() {
  auto armed = [] {
    int n = 0;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
      for (QObject* o : d->children()) n += !d->registeredTimers(o).isEmpty();
    return n;
  };
  if (const int n = armed()) {
    std::cerr << n << " timer(s) still armed after the last test; letting them fire\n";
    if (!QTest::qWaitFor([&] { return armed() == 0; }, 30000)) std::cerr << "some are still armed after 30 s\n";
  }
}

// Runs `action` on the top-level widget of that object name once it is shown, from inside the
// loop that shows it. A box that never shows fails the test, and any box still open after
// `seconds` is closed, so that a test never waits for a user.
class TBoxDriver {
public:
  TBoxDriver(const char* objectName, std::function<void(QWidget*)> action, int seconds = 10)
      : FName(objectName), FAction(std::move(action)), FSeconds(seconds) {
    FClock.start();
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
  }
  ~TBoxDriver() { EXPECT_TRUE(FDone) << "the box " << FName.toStdString() << " never showed"; }
  bool Done() const { return FDone; }

private:
  void Tick() {
    if (FClock.elapsed() > FSeconds * 1000) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == FName) d->reject();
      FTimer.stop();
      return;
    }
    if (FDone) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == FName && w->isVisible()) {
        FDone = true;
        FAction(w);
        return;
      }
    }
  }
  QString FName;
  std::function<void(QWidget*)> FAction;
  int FSeconds;
  bool FDone = false;
  QElapsedTimer FClock;
  QTimer FTimer;
};
