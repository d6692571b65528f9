/*
 * Converts between colour values laid out 0x00BBGGRR and QColor, in both directions, through the
 * channel helpers.
 */
#include "qtcolor.h"

#include "colorvalue.h"

namespace murmelo::platform {

QColor toQColor(quint32 color)
{
    // The alpha is left at its default, fully opaque.
    return QColor(colorRed(color), colorGreen(color), colorBlue(color));
}

quint32 toColorValue(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return colorFromRgb(rgb.red(), rgb.green(), rgb.blue());
}

} // namespace murmelo::platform
