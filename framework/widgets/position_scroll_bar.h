// TPositionScrollBar: the scroll bar that shows where a grid stands in its
// dataset. Its value follows every move of the dataset, and with hundreds
// of thousands of records most moves leave the handle on the same pixels;
// such a change of value repaints nothing (a repaint of the bar also
// repaints what lies behind it). Everything else is a plain QScrollBar: the
// value, range, signals and accessibility notices are unchanged.
#pragma once

#include <QRect>
#include <QScrollBar>

namespace vexilo::framework {

class TPositionScrollBar : public QScrollBar {
 public:
  TPositionScrollBar(Qt::Orientation orientation, QWidget* parent);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the handle is drawn for the current value, range and size.
  QRect HandleRect() const;

  // The handle's place when the bar was last painted (empty: not painted).
  QRect FPaintedHandle;
};

}  // namespace vexilo::framework
