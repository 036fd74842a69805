/*
 * Small drawing helpers shared by the windows: one sets a widget's text colour through its
 * palette, the other paints the 16 × 16 funnel shown on filter buttons.
 */
#include "app/window_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace vexilo::app {

void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  // Both roles are set because labels paint text with WindowText, while edits and memos paint it
  // with Text.
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget.setPalette(palette);
}

QPixmap FilterPicture() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath funnel;
  // The half-pixel coordinates centre the one-pixel pen on pixel rows and columns, so the
  // antialiased outline stays sharp.
  funnel.moveTo(1.5, 2.5);
  funnel.lineTo(14.5, 2.5);
  funnel.lineTo(9.5, 8.5);
  funnel.lineTo(9.5, 14);
  funnel.lineTo(6.5, 12);
  funnel.lineTo(6.5, 8.5);
  funnel.closeSubpath();
  painter.setPen(QPen(kNavyColour, 1));
  painter.setBrush(QColor(0x40, 0x80, 0xff));
  painter.drawPath(funnel);
  return picture;
}

}  // namespace vexilo::app
