#pragma once

// A label that grows and shrinks with its text, keeping its top-left corner.

#include <QLabel>

// A QLabel sized to its text whenever its text or font changes, however the text is set (through
// a QLabel* as well). Meant for a parent that places its children itself: a parent without a
// layout is given one that lays out nothing and only hears of its children's size changes.
class AutoSizeLabel : public QLabel {
  Q_OBJECT

 public:
  explicit AutoSizeLabel(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void watchParent();
};
