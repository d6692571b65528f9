#include "chatclient.h"
#include "components.h"
#include "frmconnect.h"
#include "inisettingsstore.h"
#include "programicon.h"
#include "qthttpclient.h"
#include "qttoolkit.h"
#include "qtudpendpoint.h"
#include "settingsstore.h"
#include "systemhostnames.h"
#include "twips.h"

#include <QApplication>
#include <QFont>

#include <memory>

using namespace murmelo;

namespace {

// The IP cache named in the settings store, when there is one, else the one built in.
QString cacheUrl(platform::SettingsStore &settings)
{
    const QString stored =
        settings.GetSetting(platform::settings::AppName, platform::settings::Section,
                            platform::settings::CacheURL, QString());
    return stored.isEmpty() ? QStringLiteral(MURMELO_CACHE_URL) : stored;
}

} // namespace

int main(int argc, char *argv[])
{
    // The program takes no options of its own; QApplication takes Qt's and the rest is ignored.
    QApplication app(argc, argv);
    // The program ends only through the toolkit's EndProgram: the main window never closes, and
    // the connect window ends the program itself when it is closed before Connect.
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(ui::programIcon());
    // The windows are drawn for an 8.25-point UI font; the desktop's own family is kept.
    QFont font = QApplication::font();
    font.setPointSizeF(ui::UiFontPoints);
    QApplication::setFont(font);

    platform::IniSettingsStore settings;
    net::QtUdpEndpoint wskChat;
    net::QtHttpClient netCache(cacheUrl(settings));
    platform::QtToolkit toolkit;
    net::SystemHostNames hostNames;
    chat::ChatClient client(wskChat, netCache, toolkit);

    const ui::Components parts{client,
                               wskChat,
                               netCache,
                               toolkit,
                               settings,
                               QStringLiteral(MURMELO_DOWNLOAD_HOST),
                               QStringLiteral(MURMELO_HOME_PAGE)};

    std::unique_ptr<ui::frmConnect> connectWindow;
    QObject::connect(&client, &chat::ChatClient::connectWindowRequested, &client, [&] {
        connectWindow = std::make_unique<ui::frmConnect>(parts, hostNames);
        ui::CenterOnScreen(*connectWindow);
        connectWindow->show();
    });
    client.Main();
    return app.exec();
}
