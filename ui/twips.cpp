/*
 * Converts window geometry between pixels and twips and uses it to centre top-level windows over
 * one another or on the screen. outerTwips measures a window's rectangle with its frame, borrowing
 * another shown window's frame while the window itself is hidden; centeredOver places it in twips,
 * and moveToTwips rounds the result back to pixels.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace murmelo::ui {

namespace {

// The extra width and height that a window's frame adds, or none for a window without one yet.
QSize frameExtra(const QWidget &window)
{
    // A hidden window has no frame yet, so comparing its two geometries would not give a real
    // frame.
    if (!window.isVisible())
        return {};
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {outer.width() - inner.width(), outer.height() - inner.height()};
}

int toPixels(double twips)
{
    // Rounds to the nearest pixel, so a half-twip position of 7.5 twips gives 1 pixel.
    return int(std::lround(twips / TwipsPerPixel));
}

} // namespace

TwipsRect centeredOver(const TwipsRect &window, const TwipsRect &over)
{
    TwipsRect placed = window;
    // Halving the difference can give half twips: widths of 3000 and 2985 twips give an offset of
    // 7.5.
    placed.Left = over.Left + (over.Width - window.Width) / 2;
    placed.Top = over.Top + (over.Height - window.Height) / 2;
    return placed;
}

QSize borrowedFrame(Qt::WindowFlags flags, QSize frameExtra)
{
    // A window counts as titled unless it customises its hints and leaves out the title hint.
    const bool titled =
        !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowTitleHint);
    return titled ? frameExtra : QSize();
}

TwipsRect outerTwips(const QWidget &window, const QWidget *frameLike)
{
    QRect outer = window.frameGeometry();
    // A shown window's frame geometry already holds its frame, so the borrowed one is added only
    // while hidden.
    if (!window.isVisible() && frameLike)
        outer.setSize(window.size() + borrowedFrame(window.windowFlags(), frameExtra(*frameLike)));
    return {double(outer.x()) * TwipsPerPixel, double(outer.y()) * TwipsPerPixel,
            double(outer.width()) * TwipsPerPixel, double(outer.height()) * TwipsPerPixel};
}

void moveToTwips(QWidget &window, double left, double top)
{
    // A top-level window's position is that of its frame.
    window.move(toPixels(left), toPixels(top));
}

void CenterOver(QWidget &window, const QWidget &over)
{
    const TwipsRect placed = centeredOver(outerTwips(window, &over), outerTwips(over));
    moveToTwips(window, placed.Left, placed.Top);
}

void CenterOnScreen(QWidget &window)
{
    // With no screen at all the window stays where it is.
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window.frameGeometry().size();
    window.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 2);
}

} // namespace murmelo::ui
