/*
 * Recomputes where the thumb and the page areas of a horizontal scroll bar lie, and leaves other
 * requests to the base style. All three parts derive from one thumb rectangle, so they cannot
 * overlap.
 */
#include "app/SquareThumbStyle.h"

#include <QStyleOptionSlider>

#include <algorithm>

QRect SquareThumbStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                       const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  const bool resized = part == SC_ScrollBarSlider || part == SC_ScrollBarAddPage || part == SC_ScrollBarSubPage;
  if (control != CC_ScrollBar || bar == nullptr || bar->orientation != Qt::Horizontal || !resized) {
    return QProxyStyle::subControlRect(control, option, part, widget);
  }
  const QRect groove = QProxyStyle::subControlRect(control, option, SC_ScrollBarGroove, widget);
  // In a groove narrower than it is high, the thumb shrinks to fit.
  const int thumb = std::min(groove.height(), groove.width());
  // The thumb's left edge travels over the groove less the thumb: with a groove of 216 by 16 and a
  // range of 0 to 100, position 50 gives offset 100.
  const int offset = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                             groove.width() - thumb, bar->upsideDown);
  const QRect slider(groove.x() + offset, groove.y(), thumb, groove.height());
  if (part == SC_ScrollBarSlider) return slider;
  // QRect corners are inclusive, hence the - 1 here and the + 1 below.
  if (part == SC_ScrollBarSubPage) return QRect(groove.topLeft(), QPoint(slider.left() - 1, groove.bottom()));
  return QRect(QPoint(slider.right() + 1, groove.top()), groove.bottomRight());
}
