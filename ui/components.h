#pragma once

#include <QString>

namespace murmelo::chat {
class ChatClient;
}
namespace murmelo::net {
class HttpClient;
class UdpEndpoint;
} // namespace murmelo::net
namespace murmelo::platform {
class SettingsStore;
class Toolkit;
} // namespace murmelo::platform

namespace murmelo::ui {

/// What the windows work with: the running client, its network components, the desktop services
/// and the two build settings that the windows show. All of them outlive every window.
struct Components
{
    chat::ChatClient &client;
    net::UdpEndpoint &wskChat;
    net::HttpClient &netCache;
    platform::Toolkit &toolkit;
    platform::SettingsStore &settings;
    QString downloadHost; // named in the main window's Server Info
    QString homePage;     // shown and opened by the About box
};

} // namespace murmelo::ui
