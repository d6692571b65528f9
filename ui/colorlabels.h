#pragma once

class QWidget;

namespace murmelo::platform {
struct ColorDialogState;
class Toolkit;
} // namespace murmelo::platform

namespace murmelo::ui {

class ColorLabel;

/// The two colour labels of the connect and name windows.
struct ColorLabels
{
    ColorLabel *name = nullptr; // lblNameCol, "Name:" in bold
    ColorLabel *text = nullptr; // lblTextCol
};

/// Puts the colour controls on a window, positions in twips: the caption "Colors:" (Label4) at
/// left 120 and `captionTop`, the white box (Label3) at left 120 and `boxTop`, `boxWidth` wide,
/// and the two colour labels on it.
ColorLabels buildColorLabels(QWidget *window, int captionTop, int boxTop, int boxWidth);

/// A click on either label opens the colour picker for it, with the run's dialog record.
void connectColorPicking(const ColorLabels &labels, platform::ColorDialogState &state,
                         platform::Toolkit &toolkit);

} // namespace murmelo::ui
