#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

namespace murmelo::platform {
struct ColorDialogState;
class Toolkit;
} // namespace murmelo::platform

namespace murmelo::ui {

class ColorLabel;

/// Longest name the name boxes take.
inline constexpr int MaxNameLength = 16;

/// Tells whether a name is used by somebody else in the room.
using NameTakenTest = std::function<bool(const QString &name)>;

/// The name rule of the connect and name windows. Trims spaces (U+0020) from both ends of `name`
/// in place; the name is then valid when it is not empty, every character has a Windows-1252 code
/// above 32 other than 160 (no control character, space or no-break space), and nobody else uses
/// it. A character that Windows-1252 cannot hold at all is refused as well: it would travel as "?".
bool NameIsValid(QString &name, const NameTakenTest &nameTaken);

/// Whether one character may stand in a name (the character part of the name rule).
bool nameCharacterAllowed(QChar c);

/// The name box of the connect and name windows: a space or a no-break space that is typed
/// becomes "_". Pasted text is taken as it is; the name rule judges it.
class NameBox : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    /// Typed text with every space and no-break space replaced by "_".
    static QString filterTyped(QString text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
};

/// Selects the whole text of a text box.
void SelectAllText(QLineEdit &box);

/// Darkest sum of red, green and blue that still counts as too light; lighter colours are refused.
inline constexpr int MaxColorSum = 640;

/// Opens the colour dialog on the label's colour, modal to the label's window. A confirmed colour
/// whose red + green + blue is at most 640 becomes the label's colour; a lighter one is refused
/// with a warning and the dialog opens again on it. Cancel leaves the label as it was. The record
/// keeps the custom colours for the next use.
void PickColor(ColorLabel &label, platform::ColorDialogState &state, platform::Toolkit &toolkit);

} // namespace murmelo::ui
