// TCellPictures: pictures of a grid's cells, kept by everything that decides
// how a cell looks (text, size, state, colours, font, alignment, the pixel
// ratio of the screen). Laying out and shaping a cell's text is most of the
// cost of painting a grid; when the grid moves by a few records, or jumps to
// an entry near the one shown, most texts come back in other rows and are
// copied from their pictures instead of being drawn anew.
//
// A cell is drawn into its picture on a background of the colour the grid's
// viewport fills itself with, exactly as it would be drawn on the screen, so
// the copy shows the same pixels (a gradient drawn at another origin may
// round a few of them by one step of a colour channel). Cells whose look depends on more than the
// key holds (an open editor, a non-solid background) are drawn directly.
// At most about 4 MB of pictures are kept; the least recently used go first.
#pragma once

#include <QCache>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>

class QPainter;
class QStyleOptionViewItem;

namespace vexilo::framework {

class TCellPictures {
 public:
  // Draws one cell at `option.rect`: `draw` paints it (given a painter and
  // the option, the rectangle possibly moved to another origin).
  // `background` is the colour behind the cell; `extraKey` anything else
  // `draw` depends on beyond the option (the grid's line options).
  using TDraw = std::function<void(QPainter&, const QStyleOptionViewItem&)>;
  void Paint(QPainter& painter, const QStyleOptionViewItem& option, const QColor& background, int extraKey,
             const TDraw& draw);

  // Keeping pictures on (the default) or off: off, every cell is drawn
  // directly and the pictures kept are dropped.
  void SetEnabled(bool enabled);
  bool Enabled() const { return FEnabled; }

 private:
  bool FEnabled = true;
  // Pictures by key; the cost of a picture is its bytes.
  QCache<QString, QPixmap> FPictures{4 * 1024 * 1024};
};

}  // namespace vexilo::framework
