#pragma once

#include "chatclient.h"
#include "fakehttpclient.h"
#include "recordingwindow.h"
#include "scriptedtoolkit.h"
#include "udpendpoint.h"

#include <memory>

namespace murmelo::testing {

/// One client with its doubles: a scripted toolkit, a fake cache connection and a recording main
/// window, on whatever UDP endpoint the test gives it.
struct TestPeer
{
    /// `cache` replaces the fake cache connection when given.
    explicit TestPeer(std::unique_ptr<net::UdpEndpoint> endpoint, const QString &ip,
                      const QString &name, quint32 nameColor = 0, quint32 textColor = 0,
                      net::HttpClient *cache = nullptr)
        : udp(std::move(endpoint)), client(*udp, cache ? *cache : http, toolkit),
          window(client, toolkit)
    {
        client.Main();
        client.connectAs(name, ip, nameColor, textColor);
    }

    /// Loads the main window; the log-in request goes out.
    void load() { client.logIn(); }
    /// Loads the main window and completes the log-in with the room `addresses` ("a|b|").
    void login(const QString &addresses)
    {
        load();
        http.answer(QStringLiteral("*|") + addresses + QStringLiteral("L|*"));
    }
    QStringList rosterNames() const
    {
        QStringList out;
        for (const chat::NodeRecord &node : client.nodes().records())
            out << node.IP + QLatin1Char('=') + node.Name;
        return out;
    }

    std::unique_ptr<net::UdpEndpoint> udp;
    FakeHttpClient http;
    platform::ScriptedToolkit toolkit;
    chat::ChatClient client;
    RecordingWindow window;
};

} // namespace murmelo::testing
