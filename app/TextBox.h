#pragma once

// A single-line text box that reports losing the focus to another control.

#include <QLineEdit>

// A QLineEdit whose lostFocus fires when the focus moves to another control of the window,
// before that control acts on the click or key that moved it. Losing the focus because the
// whole window was deactivated or a popup opened does not count: the focus comes back.
class TextBox : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

 signals:
  // The focus went to another control of the window.
  void lostFocus();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};
