#pragma once

#include <QIcon>
#include <QPixmap>

namespace murmelo::ui {

/// The program's picture, a speech bubble, drawn at the given size in pixels.
QPixmap programPicture(int size);

/// The program's icon for the windows, drawn from programPicture at the usual icon sizes.
QIcon programIcon();

} // namespace murmelo::ui
