/*
 * Reports focus loss through lostFocus, after QLineEdit's own handling has run.
 */
#include "app/TextBox.h"

#include <QFocusEvent>

void TextBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  emit lostFocus();
}
