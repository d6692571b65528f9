/*
 * Draws the program's speech-bubble picture on a 64-unit grid scaled to any pixel size, and
 * gathers several sizes of it into one window icon.
 */
#include "programicon.h"

#include <QPainter>
#include <QPainterPath>

namespace murmelo::ui {

QPixmap programPicture(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale makes every coordinate below lie on a 64 by 64 grid, so at 16 pixels one unit is a
    // quarter pixel.
    painter.scale(size / 64.0, size / 64.0);

    // A rounded bubble with a tail at its lower left, and three dots of talk in it.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(4, 6, 56, 38), 12, 12);
    QPainterPath tail;
    tail.moveTo(14, 40);
    tail.lineTo(10, 58);
    tail.lineTo(30, 42);
    tail.closeSubpath();
    // Uniting tail and rectangle gives one outline, so the pen draws no seam where they meet.
    bubble = bubble.united(tail);

    painter.setPen(QPen(QColor(0x10, 0x3c, 0x8c), 3));
    painter.setBrush(QColor(0x3a, 0x7b, 0xd5));
    painter.drawPath(bubble);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The dots stand at x 19, 32 and 45, evenly across the bubble's middle.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(19 + i * 13, 25), 5, 5);
    return picture;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(programPicture(size));
    return icon;
}

} // namespace murmelo::ui
