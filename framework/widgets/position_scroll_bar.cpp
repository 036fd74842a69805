#include "framework/widgets/position_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace vexilo::framework {

TPositionScrollBar::TPositionScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

QRect TPositionScrollBar::HandleRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TPositionScrollBar::sliderChange(SliderChange change) {
  // A new value that leaves the handle where it was painted shows nothing
  // new. (A bar not painted yet, or one being dragged, repaints as always.)
  if (change == SliderValueChange && !FPaintedHandle.isEmpty() && !isSliderDown() &&
      HandleRect() == FPaintedHandle) {
    return;
  }
  QScrollBar::sliderChange(change);
}

void TPositionScrollBar::paintEvent(QPaintEvent* event) {
  FPaintedHandle = HandleRect();
  QScrollBar::paintEvent(event);
}

}  // namespace vexilo::framework
