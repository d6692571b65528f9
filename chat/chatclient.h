#pragma once

#include "roster.h"
#include "toolkit.h"
#include "transcript.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace murmelo::net {
class HttpClient;
class UdpEndpoint;
} // namespace murmelo::net

namespace murmelo::chat {

class MainWindowView;

/// The texts of the HTTP client's states 0 to 12, as the status list shows them.
extern const QStringList DefaultCacheStateNames;

/// One running client: its state, its roster and transcript, the dialogue with the IP cache and the
/// peer datagrams. It reaches the main window only through MainWindowView, and the network and the
/// desktop only through their interfaces, so several clients can run in one process.
class ChatClient : public QObject
{
    Q_OBJECT
public:
    ChatClient(net::UdpEndpoint &wskChat, net::HttpClient &netCache, platform::Toolkit &toolkit,
               QObject *parent = nullptr);
    ~ChatClient() override;

    // Client state, read and written in place by the windows.
    QString LocalIP;
    QString UserName;
    quint32 NameColor = 0;
    quint32 TextColor = 0;
    QString CacheMode;
    qint16 CacheCountdown = 0;
    QChar FieldSep;
    QChar CodeMark;
    QString SystemPrefix;
    QStringList CacheStateNames;
    platform::ColorDialogState ColorDialogState;
    Roster Nodes;
    transcript::Transcript Transcript;

    /// Gives the state its first values, then asks for the connect window (connectWindowRequested).
    void Main();

    /// Whether a name is used by a peer whose address is not LocalIP.
    bool NameTaken(const QString &name) const { return Nodes.NameTaken(name, LocalIP); }

    /// Sends one datagram: to the address `body` for an acknowledgement, else to every peer.
    void SendDatagram(const QString &type, const QString &senderIP, const QString &senderName,
                      const QString &body);
    /// Acts on one received datagram by its type.
    void HandleDatagram(const QString &type, const QString &senderIP, const QString &senderName,
                        const QString &body);
    /// The join, leave and name-change lines of this client.
    QString joinLine() const;
    QString leaveLine() const;
    QString nameChangeLine(const QString &newName) const;

    /// Sends one request to the IP cache in the current mode, abandoning one under way.
    void RequestCacheUpdate();

    // Handlers of the main window's events.
    void frmMain_Load(MainWindowView &view);
    /// A request to close the main window. Returns the cancel flag, which is always set: the window
    /// never closes; the program ends instead, at once or when the cache confirms the log-out.
    bool frmMain_Unload();
    /// The Send button with the text of the input box.
    void cmdSend_Click(const QString &typed);
    void cmdManual_Click() { RequestCacheUpdate(); }
    void tmrGetCache_Timer();
    void netCache_StateChanged(int state);
    void wskChat_DataArrival(qint64 bytesTotal);

    QTimer &tmrGetCache() { return m_tmrGetCache; }
    MainWindowView *view() const { return m_view; }
    /// True once the program has been ended.
    bool ended() const { return m_ended; }

signals:
    /// Start-up is done; the connect window should be shown.
    void connectWindowRequested();

private:
    void endProgram();
    void reportCollision();

    net::UdpEndpoint &m_wskChat;
    net::HttpClient &m_netCache;
    platform::Toolkit &m_toolkit;
    MainWindowView *m_view = nullptr;
    QTimer m_tmrGetCache;
    bool m_ended = false;
    bool m_collisionOpen = false;
};

} // namespace murmelo::chat
