#include "framework/widgets/cell_pictures.h"

#include <QPainter>
#include <QPaintDevice>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace vexilo::framework {

namespace {

// The colour group a cell is drawn in, as the styles choose it.
QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
  if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
  return (option.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
}

// Everything of `option` that decides the cell's pixels, as text.
QString KeyOf(const QStyleOptionViewItem& option, const QColor& background, int extraKey, qreal pixelRatio) {
  const QPalette::ColorGroup group = GroupOf(option);
  QString key;
  key.reserve(option.text.size() + 160);
  key += option.text;
  key += QChar(0);
  const auto number = [&key](qint64 value) {
    key += QString::number(value);
    key += QLatin1Char(',');
  };
  number(option.rect.width());
  number(option.rect.height());
  number(static_cast<qint64>(option.state.toInt()));
  number(static_cast<qint64>(option.features.toInt()));
  number(static_cast<qint64>(option.displayAlignment.toInt()));
  number(option.textElideMode);
  number(option.viewItemPosition);
  number(option.direction);
  number(extraKey);
  number(qRound64(pixelRatio * 1000));
  // Another style draws otherwise.
  number(static_cast<qint64>(reinterpret_cast<quintptr>(option.widget != nullptr ? option.widget->style() : nullptr)));
  for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText, QPalette::Highlight,
                                         QPalette::Base, QPalette::AlternateBase, QPalette::Window}) {
    number(option.palette.color(group, role).rgba64());
  }
  // The grid's lines take the active group's Mid.
  number(option.palette.color(QPalette::Mid).rgba64());
  number(background.rgba64());
  number(option.backgroundBrush.style());
  number(option.backgroundBrush.color().rgba64());
  key += option.font.key();
  return key;
}

}  // namespace

void TCellPictures::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (!enabled) FPictures.clear();
}

void TCellPictures::Paint(QPainter& painter, const QStyleOptionViewItem& option, const QColor& background,
                          int extraKey, const TDraw& draw) {
  QPaintDevice* device = painter.device();
  const bool plain = FEnabled && device != nullptr && background.isValid() && background.alpha() == 255 &&
                     !(option.state & QStyle::State_Editing) && option.icon.isNull() &&
                     (option.backgroundBrush.style() == Qt::NoBrush ||
                      option.backgroundBrush.style() == Qt::SolidPattern) &&
                     painter.transform().type() <= QTransform::TxTranslate && option.rect.isValid() &&
                     !option.rect.isEmpty();
  if (!plain) {
    draw(painter, option);
    return;
  }
  const qreal pixelRatio = device->devicePixelRatioF();
  const QString key = KeyOf(option, background, extraKey, pixelRatio);
  if (const QPixmap* kept = FPictures.object(key)) {
    painter.drawPixmap(option.rect.topLeft(), *kept);
    return;
  }
  QPixmap picture(option.rect.size() * pixelRatio);
  picture.setDevicePixelRatio(pixelRatio);
  // A picture with an alpha channel, as the window's backing store has, so
  // that what is blended into it rounds as it does on the screen.
  picture.fill(Qt::transparent);
  {
    QPainter cell(&picture);
    cell.fillRect(QRect(QPoint(0, 0), option.rect.size()), background);
    cell.setRenderHints(painter.renderHints());
    cell.setFont(painter.font());
    QStyleOptionViewItem moved = option;
    moved.rect.moveTopLeft(QPoint(0, 0));
    draw(cell, moved);
  }
  painter.drawPixmap(option.rect.topLeft(), picture);
  const auto cost = static_cast<qsizetype>(picture.width()) * picture.height() * picture.depth() / 8;
  // The cache owns what it is given (and deletes it at once when it is too
  // dear to keep).
  FPictures.insert(key, new QPixmap(std::move(picture)), std::max<qsizetype>(cost, 1));
}

}  // namespace vexilo::framework
