#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace murmelo::ui {

// Window layouts are drawn in twips (1440 to the inch); the screen shows 15 twips to a pixel.
inline constexpr int TwipsPerPixel = 15;

// The size of the UI font that the layouts are drawn for, in points.
inline constexpr qreal UiFontPoints = 8.25;

constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}

/// A rectangle given in twips as left, top, width and height, turned into pixels.
constexpr QRect pxRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

/// A window's outer position and size in twips; positions may hold half twips.
struct TwipsRect
{
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

/// Where `window` goes when centred over `over`: left = over's left + (over's width - window's
/// width) / 2, top likewise. Exact, and not kept on the screen: a window larger than `over` starts
/// further up and left.
TwipsRect centeredOver(const TwipsRect &window, const TwipsRect &over);

/// The outer rectangle (frame included) of a top-level window in twips. A window not shown yet
/// has no frame of its own; one that will have a title bar is given the frame that `frameLike`
/// has, if any, and one without a title bar (the About box) keeps its own size.
TwipsRect outerTwips(const QWidget &window, const QWidget *frameLike = nullptr);

/// The frame that a window with these flags borrows from a shown window whose frame adds
/// `frameExtra` to its size: all of it for a window with a title bar, nothing for one without.
QSize borrowedFrame(Qt::WindowFlags flags, QSize frameExtra);

/// Moves a top-level window so that its outer left and top edges stand at the given twips.
void moveToTwips(QWidget &window, double left, double top);

/// Centres `window` over `over`, by their outer rectangles.
void CenterOver(QWidget &window, const QWidget &over);

/// Centres a top-level window on the available area of its screen.
void CenterOnScreen(QWidget &window);

} // namespace murmelo::ui
