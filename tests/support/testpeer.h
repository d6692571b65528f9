#pragma once

#include "chatclient.h"
#include "fakehttpclient.h"
#include "fakemainwindow.h"
#include "scriptedtoolkit.h"
#include "udpendpoint.h"

#include <memory>

namespace murmelo::testing {

/// One client with its doubles: a scripted toolkit, a fake cache connection and an in-memory main
/// window, on whatever UDP endpoint the test gives it.
struct TestPeer
{
    /// `cache` replaces the fake cache connection when given.
    explicit TestPeer(std::unique_ptr<net::UdpEndpoint> endpoint, const QString &ip,
                      const QString &name, quint32 nameColor = 0, quint32 textColor = 0,
                      net::HttpClient *cache = nullptr)
        : udp(std::move(endpoint)), client(*udp, cache ? *cache : http, toolkit)
    {
        client.Main();
        client.LocalIP = ip;
        client.UserName = name;
        client.NameColor = nameColor;
        client.TextColor = textColor;
    }

    /// Loads the main window; the log-in request goes out.
    void load() { client.frmMain_Load(window); }
    /// Loads the main window and completes the log-in with the room `addresses` ("a|b|").
    void login(const QString &addresses)
    {
        load();
        http.answer(QStringLiteral("*|") + addresses + QStringLiteral("L|*"));
    }
    QStringList rosterNames() const
    {
        QStringList out;
        for (int i = 0; i <= client.Nodes.upperIndex(); ++i)
            out << client.Nodes.Nodes(i).IP + QLatin1Char('=') + client.Nodes.Nodes(i).Name;
        return out;
    }

    std::unique_ptr<net::UdpEndpoint> udp;
    FakeHttpClient http;
    platform::ScriptedToolkit toolkit;
    FakeMainWindow window;
    chat::ChatClient client;
};

} // namespace murmelo::testing
