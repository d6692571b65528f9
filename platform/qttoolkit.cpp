#include "qttoolkit.h"

#include "qtcolor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace murmelo::platform {

namespace {
// Message texts break their lines with "\r\n"; Qt breaks plain text at "\n" alone.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
// QColorDialog keeps its custom colours in Qt's own store, QtProject.conf in the user's config
// folder, and writes all 16 there whenever a dialog goes away after they were set: the program
// would overwrite other Qt programs' custom colours and write a file besides its settings. The
// program keeps its custom colours itself for the run, so Qt's store (the native-format user
// scope, which the settings store does not use) is pointed at a folder that cannot exist: reads
// find nothing and writes fail without a trace.
void keepQtStoreAway()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null/murmelo-writes-no-qt-settings"));
}
} // namespace

int QtToolkit::MsgBox(const QString &text, MsgStyle style, const QString &title)
{
    const bool yesNo = style == MsgStyle::YesNoQuestion;

    // Held by a guard: a handler that runs in the nested loop may destroy the parent window, and
    // the box with it.
    QPointer<QMessageBox> box = new QMessageBox(QApplication::activeWindow());
    box->setWindowTitle(title.isEmpty() ? ProgramTitle : title);
    // Plain text: the messages carry user names and server text, which must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(displayText(text));
    switch (style) {
    case MsgStyle::OkOnly:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case MsgStyle::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MsgStyle::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MsgStyle::YesNoQuestion:
        box->setIcon(QMessageBox::Question);
        break;
    }
    if (yesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        // Escape and the close box answer No.
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }

    box->exec();

    int result = yesNo ? vbNo : vbOK;
    if (box) {
        if (yesNo && box->clickedButton() == box->button(QMessageBox::Yes))
            result = vbYes;
        delete box;
    }
    return result;
}

void QtToolkit::ClipboardClear()
{
    QGuiApplication::clipboard()->clear();
}

void QtToolkit::ClipboardSetText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool QtToolkit::ChooseColor(ColorDialogState &state)
{
    // The custom colours of QColorDialog belong to the process, not to one dialog: load all 16
    // from the record every time so that the record alone decides what the dialog offers.
    keepQtStoreAway();
    for (int i = 0; i < int(state.CustomColors.size()); ++i)
        QColorDialog::setCustomColor(i, toQColor(state.CustomColors[std::size_t(i)]));

    QPointer<QColorDialog> dialog = new QColorDialog(qobject_cast<QWidget *>(state.hwndOwner));
    // Qt's own dialog everywhere, so that it looks and behaves the same on every desktop.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setCurrentColor(toQColor(state.rgbResult));

    // exec() answers Rejected when a handler in the nested loop destroyed the owner and the
    // dialog with it.
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    if (confirmed)
        state.rgbResult = toColorValue(dialog->selectedColor());
    delete dialog;

    for (int i = 0; i < int(state.CustomColors.size()); ++i)
        state.CustomColors[std::size_t(i)] = toColorValue(QColorDialog::customColor(i));
    return confirmed;
}

void QtToolkit::OpenUrl(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address));
}

void QtToolkit::Alert(QObject *window)
{
    if (auto *widget = qobject_cast<QWidget *>(window))
        QApplication::alert(widget);
}

void QtToolkit::EndProgram()
{
    // The program stops here, from inside whatever handler asked for it: no event may run after
    // this call (a datagram handled after the log-out would answer a peer). Returning to the
    // event loop to quit would run queued events first, and exit() would run static destructors
    // while windows and sockets are alive. quick_exit runs neither; only the C streams need a
    // flush of their own.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(0);
}

} // namespace murmelo::platform
