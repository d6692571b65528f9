#pragma once

#include "chatclient.h"
#include "components.h"
#include "fakehttpclient.h"
#include "memorywire.h"
#include "scriptedhostnames.h"
#include "scriptedtoolkit.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace murmelo::testing {

/// One client with its doubles and the components the windows are given.
struct UiFixture
{
    UiFixture() : udp(wire), client(udp, http, toolkit)
    {
        client.Main();
        hostNames.resolveTo({addressBytes(10, 0, 0, 1), addressBytes(10, 0, 0, 5)});
    }

    ui::Components parts()
    {
        return {client,
                udp,
                http,
                toolkit,
                settings,
                QStringLiteral("download.test"),
                QStringLiteral("http://home.test/")};
    }

    MemoryWire wire;
    WireEndpoint udp;
    FakeHttpClient http;
    platform::ScriptedToolkit toolkit;
    platform::MemorySettingsStore settings;
    ScriptedHostNames hostNames;
    chat::ChatClient client;
};

/// Runs `action` once the modal window of type T is open (or gives up after `tries` turns of the
/// event loop); the window is hidden afterwards if it is still open, so the caller's exec returns.
template<typename T> void whenModalOpens(std::function<void(T *)> action, int tries = 50)
{
    QTimer::singleShot(0, [action, tries] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            const QPointer<T> guard(window);
            action(window);
            // A check that failed inside `action` returned early: the caller's exec must end.
            if (guard && guard->isVisible())
                guard->hide();
            return;
        }
        if (tries > 0) {
            whenModalOpens<T>(action, tries - 1);
            return;
        }
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->hide();
    });
}

} // namespace murmelo::testing
