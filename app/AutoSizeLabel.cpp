#include "app/AutoSizeLabel.h"

#include <QEvent>
#include <QLayout>

namespace {

// QLabel::setText is not virtual and sends the label no event; it tells the parent's layout at
// once, through invalidate(), that the label's size hint changed. This layout holds no items, so
// every child keeps the place its parent gave it, and answers by resizing the self-sizing labels.
class LabelSizer : public QLayout {
 public:
  explicit LabelSizer(QWidget* parent) : QLayout(parent) {
    setSizeConstraint(QLayout::SetNoConstraint);
    setContentsMargins(0, 0, 0, 0);
  }

  void invalidate() override {
    QLayout::invalidate();
    for (AutoSizeLabel* label : parentWidget()->findChildren<AutoSizeLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->size() != label->sizeHint()) label->resize(label->sizeHint());
    }
  }
  void addItem(QLayoutItem* item) override { delete item; }
  int count() const override { return 0; }
  QLayoutItem* itemAt(int) const override { return nullptr; }
  QLayoutItem* takeAt(int) override { return nullptr; }
  QSize sizeHint() const override { return QSize(); }
};

}  // namespace

AutoSizeLabel::AutoSizeLabel(QWidget* parent) : QLabel(parent) { watchParent(); }

void AutoSizeLabel::watchParent() {
  QWidget* parent = parentWidget();
  if (parent != nullptr && parent->layout() == nullptr) new LabelSizer(parent);
}

void AutoSizeLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) resize(sizeHint());
}

bool AutoSizeLabel::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) watchParent();
  return QLabel::event(event);
}
