#pragma once

#include <QColor>

namespace murmelo::platform {

/// The Qt colour of a colour value 0x00BBGGRR; the top byte is ignored.
QColor toQColor(quint32 color);
/// The colour value 0x00BBGGRR of a Qt colour, alpha dropped.
quint32 toColorValue(const QColor &color);

} // namespace murmelo::platform
