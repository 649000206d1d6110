#pragma once

// A horizontal scroll bar whose thumb is square whatever its page step.

#include <QProxyStyle>

// Qt sizes a scroll bar's thumb by the page step, as for a view over a document; the quality
// bar's large step of 10 would make the thumb half the track. This style keeps it square.
class SquareThumbStyle : public QProxyStyle {
  Q_OBJECT

 public:
  using QProxyStyle::QProxyStyle;

  // The thumb and the two page areas of a horizontal scroll bar, the thumb as wide as high;
  // everything else as the base style has it.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override;
};
