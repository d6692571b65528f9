#pragma once

#include <QtGlobal>

namespace murmelo::platform {

// Colours are 32-bit values 0x00BBGGRR: red in the low byte, blue in the third. The colour
// dialog, the labels' fore colours and the settings store all hold them in this form.

constexpr int colorRed(quint32 color)
{
    return int(color & 0xFFu);
}
constexpr int colorGreen(quint32 color)
{
    return int((color >> 8) & 0xFFu);
}
constexpr int colorBlue(quint32 color)
{
    return int((color >> 16) & 0xFFu);
}

/// The colour value of the given parts, each 0..255 (higher bits are dropped).
constexpr quint32 colorFromRgb(int red, int green, int blue)
{
    return quint32(red & 0xFF) | (quint32(green & 0xFF) << 8) | (quint32(blue & 0xFF) << 16);
}

} // namespace murmelo::platform
