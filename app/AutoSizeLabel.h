#pragma once

// A label that grows and shrinks with its text, keeping its top-left corner.

#include <QLabel>

// A QLabel sized to its text after every setText and font change.
class AutoSizeLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // Shows `text` and resizes to fit it.
  void setText(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;
};
