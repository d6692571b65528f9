#pragma once

#include <QObject>
#include <QString>
#include <array>

namespace murmelo::platform {

/// The program's title, shown by message boxes that name no title of their own.
inline const QString ProgramTitle = QStringLiteral("Murmelo");

/// The four message-box styles the program uses.
enum class MsgStyle {
    OkOnly,        // OK button, no icon
    Information,   // OK button, information icon
    Warning,       // OK button, warning icon
    YesNoQuestion, // Yes and No buttons (Yes the default), question icon
};

/// Buttons a message box reports.
enum MsgResult : int { vbOK = 1, vbYes = 6, vbNo = 7 };

/// The record the colour dialog is opened with; kept by the caller between uses, so the custom
/// colours that a user defines are offered again for the rest of the run. Colours are 0x00BBGGRR.
struct ColorDialogState
{
    quint32 lStructSize = 36;
    QObject *hwndOwner = nullptr; // the window the dialog is modal to
    quint32 hInstance = 0;
    quint32 rgbResult = 0; // the starting colour in, the chosen colour out
    std::array<quint32, 16> CustomColors{};
    quint32 flags = 0; // 3: start from rgbResult and open the full dialog
    quint32 lCustData = 0;
    quint32 lpfnHook = 0;
    quint32 lpTemplateName = 0;
};

/// Services of the window toolkit that the program's logic calls.
class Toolkit
{
public:
    virtual ~Toolkit() = default;
    /// Shows a modal message box; an empty title shows ProgramTitle. Returns the button pressed:
    /// vbOK for the OK styles; vbYes or vbNo for YesNoQuestion, where closing the box counts as
    /// vbNo. The text is plain (never markup); "\r\n" breaks the line. Events go on being handled
    /// while the box is open.
    virtual int MsgBox(const QString &text, MsgStyle style, const QString &title = QString()) = 0;
    virtual void ClipboardClear() = 0;
    virtual void ClipboardSetText(const QString &text) = 0;
    /// Opens the colour dialog on `state`; true when the user confirmed a colour (then in
    /// state.rgbResult). The custom colours come back in state.CustomColors either way.
    virtual bool ChooseColor(ColorDialogState &state) = 0;
    /// Asks the desktop to open a web address; the result is ignored.
    virtual void OpenUrl(const QString &address) = 0;
    /// Asks the desktop to draw the user's attention to `window` (a window that is not active),
    /// as its taskbar entry flashing does, until the user turns to it.
    virtual void Alert(QObject *window) = 0;
    /// Ends the program at once: no further event runs, nothing is sent. The real toolkit never
    /// returns from it; a test double does, so a caller returns right after calling it.
    virtual void EndProgram() = 0;
};

} // namespace murmelo::platform
