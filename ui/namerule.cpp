/*
 * Applies the name rule, filters typed name text, and picks a text colour. NameIsValid trims the
 * name, checks each character through nameCharacterAllowed, which converts the character to the
 * wire code page and inspects the resulting byte, and then asks the caller's test. NameBox
 * rewrites typed spaces in both key events and input-method events before QLineEdit sees them.
 * PickColor repeats the colour dialog until a dark enough colour is chosen or the user cancels.
 */
#include "namerule.h"

#include "chatlines.h"
#include "clicklabel.h"
#include "codepage1252.h"
#include "colorvalue.h"
#include "toolkit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace murmelo::ui {

namespace {
constexpr char16_t NoBreakSpace = 0x00A0;
} // namespace

bool nameCharacterAllowed(QChar c)
{
    // One character converts to one code-page byte; only that first byte is judged.
    const QByteArray code = net::toWire(QStringView(&c, 1));
    const auto byte = quint8(code.at(0));
    // "?" from anything but "?" itself means the code page has no byte for the character.
    if (byte == '?' && c != QLatin1Char('?'))
        return false;
    // Example: "A" gives 65 and is allowed; a tab (9), a space (32) and byte 160 are refused.
    return byte > 32 && byte != 160;
}

bool NameIsValid(QString &name, const NameTakenTest &nameTaken)
{
    // The trimmed name is written back even when the result is false.
    name = chat::trimSpaces(name);
    if (name.isEmpty())
        return false;
    for (QChar c : std::as_const(name)) {
        if (!nameCharacterAllowed(c))
            return false;
    }
    // An empty nameTaken function skips the check, so the name counts as free.
    return !(nameTaken && nameTaken(name));
}

QString NameBox::filterTyped(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char(' ') || c == QChar(NoBreakSpace))
            c = QLatin1Char('_');
    }
    return text;
}

void NameBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const QString filtered = filterTyped(typed);
    if (filtered == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Space becomes Key_Underscore to match the new text; a no-break space keeps its key code,
    // with only its text changed. Events whose text needs no change, such as arrow keys, go
    // through untouched.
    QKeyEvent replaced(event->type(),
                       event->key() == Qt::Key_Space ? Qt::Key_Underscore : event->key(),
                       event->modifiers(), filtered, event->isAutoRepeat(), event->count());
    QLineEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void NameBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Text committed by an input method is typed text too.
    const QString filtered = filterTyped(event->commitString());
    if (filtered == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Keeps the preedit text and its attributes, and replaces the same range with the filtered
    // commit string.
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(filtered, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void SelectAllText(QLineEdit &box)
{
    box.setSelection(0, int(box.text().size()));
}

void PickColor(ColorLabel &label, platform::ColorDialogState &state, platform::Toolkit &toolkit)
{
    state.lStructSize = 36;
    state.hwndOwner = label.window();
    state.rgbResult = label.ForeColor();
    // Runs until a colour is accepted or the dialog is cancelled.
    for (;;) {
        if (!toolkit.ChooseColor(state))
            return;
        // Bits above the 24 colour bits are dropped before judging. Example: 255+255+130 = 640 is
        // accepted, while 255+255+131 = 641 is refused.
        const quint32 chosen = state.rgbResult & 0xFFFFFFu;
        const int sum =
            platform::colorRed(chosen) + platform::colorGreen(chosen) + platform::colorBlue(chosen);
        if (sum <= MaxColorSum) {
            label.setForeColor(chosen);
            return;
        }
        // The record still holds the refused colour, so the dialog opens on it again.
        toolkit.MsgBox(QStringLiteral("The color you selected is too light to be seen on a white "
                                      "background.\r\nPlease select a darker one."),
                       platform::MsgStyle::Warning, QStringLiteral("Invalid Color"));
    }
}

} // namespace murmelo::ui
