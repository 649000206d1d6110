#include "app/AutoSizeLabel.h"

#include <QEvent>

void AutoSizeLabel::setText(const QString& text) {
  QLabel::setText(text);
  resize(sizeHint());
}

void AutoSizeLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) resize(sizeHint());
}
