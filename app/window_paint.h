// The colours and small pictures several windows share: the text colours of
// labels and edits, and the funnel on the filter buttons.
#pragma once

#include <QColor>
#include <QPixmap>

class QWidget;

namespace vexilo::app {

inline const QColor kBlueColour(0x00, 0x00, 0xff);
inline const QColor kNavyColour(0x00, 0x00, 0x80);
inline const QColor kTealColour(0x00, 0x80, 0x80);

// Gives `widget` `colour` for its text and its window text.
void SetTextColour(QWidget& widget, const QColor& colour);

// The filter button's picture: a 16 × 16 funnel.
QPixmap FilterPicture();

}  // namespace vexilo::app
