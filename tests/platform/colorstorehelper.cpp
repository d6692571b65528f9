// Opens the colour picker through QtToolkit and closes it from inside its nested loop, after a
// setting was written through the settings store; tst_qttoolkit then looks at what the run left
// in the config folder it gave this program (XDG_CONFIG_HOME). Ends the normal way, so that
// whatever Qt writes when dialogs and statics go away is written.
#include "inisettingsstore.h"
#include "qttoolkit.h"

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    murmelo::platform::IniSettingsStore settings;
    settings.SaveSetting(QStringLiteral("Wrenfold"), QStringLiteral("Murmelo"),
                         QStringLiteral("NameCol"), QStringLiteral("255"));

    murmelo::platform::QtToolkit toolkit;
    murmelo::platform::ColorDialogState state;
    state.flags = 3;
    state.CustomColors.fill(0x808080);
    int opened = 0;
    for (const bool accept : {true, false}) {
        QTimer::singleShot(0, [&opened, accept] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++opened;
            // What a user does: keep a colour among the custom ones, then confirm or cancel.
            QColorDialog::setCustomColor(2, QColor(0, 128, 0));
            dialog->setCurrentColor(QColor(0, 0, 255));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        toolkit.ChooseColor(state);
    }
    std::printf("opened %d, custom colour 2 kept as %06x\n", opened,
                unsigned(state.CustomColors[2]));
    return 0;
}
