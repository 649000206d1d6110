#pragma once

// Keeps the user's hands off a window while a run holds it, without freezing it.

#include <QObject>

#include <functional>

class QWidget;

// While it lives, mouse, key, wheel, touch and tablet input addressed to `window` or any of its
// controls is dropped, but for Escape, which calls `onEscape` instead. Other windows, such as a
// message box shown during the run, still get theirs, and paint and close requests still reach
// `window`.
class RunInputBlocker : public QObject {
 public:
  RunInputBlocker(QWidget* window, std::function<void()> onEscape);
  ~RunInputBlocker() override;
  RunInputBlocker(const RunInputBlocker&) = delete;
  RunInputBlocker& operator=(const RunInputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool belongsToWindow(QObject* object) const;

  QWidget* window_;
  std::function<void()> onEscape_;
};
