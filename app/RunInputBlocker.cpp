/*
 * Filters input for the whole application: the constructor hooks the object in and the destructor
 * unhooks it, so the blocking lasts as long as the object. Events pass through eventFilter, which
 * swallows user input bound for the window and lets the rest go on. An Escape press is swallowed
 * too, after its callback has run.
 */
#include "app/RunInputBlocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

bool isEscapePress(QEvent* event) {
  return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

}  // namespace

RunInputBlocker::RunInputBlocker(QWidget* window, std::function<void()> onEscape)
    : window_(window), onEscape_(std::move(onEscape)) {
  QCoreApplication::instance()->installEventFilter(this);
}

RunInputBlocker::~RunInputBlocker() { QCoreApplication::instance()->removeEventFilter(this); }

bool RunInputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (!isUserInput(event->type()) || !belongsToWindow(watched)) return false;
  // Only the press counts, so releasing Escape does not call back a second time.
  if (isEscapePress(event)) onEscape_();
  return true;
}

bool RunInputBlocker::belongsToWindow(QObject* object) const {
  // window() is the top-level ancestor, so a dialog does not match even when its parent is
  // window_.
  if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == window_;
  // Qt delivers native input to the QWindow before passing it to a widget, so the window's own
  // handle must match too.
  if (auto* window = qobject_cast<QWindow*>(object)) return window == window_->windowHandle();
  return false;
}
