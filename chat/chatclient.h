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

/// The texts of the HTTP client's states 0 to 12, as the status list shows them.
extern const QStringList DefaultCacheStateNames;

/// One running client: its state, its roster and transcript, the dialogue with the IP cache and the
/// peer datagrams. It has no window: the windows call its intent methods and render what its
/// signals report, in plain values. It reaches the network and the desktop only through their
/// interfaces, so several clients can run in one process.
class ChatClient : public QObject
{
    Q_OBJECT
public:
    ChatClient(net::UdpEndpoint &wskChat, net::HttpClient &netCache, platform::Toolkit &toolkit,
               QObject *parent = nullptr);

    /// Gives the state its first values, then asks for the connect window (connectWindowRequested).
    void Main();

    // The state, for the windows to read.
    const QString &localIP() const { return m_localIP; }
    const QString &userName() const { return m_userName; }
    quint32 nameColor() const { return m_nameColor; }
    quint32 textColor() const { return m_textColor; }
    const QString &cacheMode() const { return m_cacheMode; }
    qint16 cacheCountdown() const { return m_cacheCountdown; }
    const QString &systemPrefix() const { return m_systemPrefix; }
    const Roster &nodes() const { return m_nodes; }
    const transcript::Transcript &transcript() const { return m_transcript; }
    /// The colour dialog's record, custom colours included, kept for the whole run.
    platform::ColorDialogState &colorDialogState() { return m_colorDialogState; }
    const QTimer &tmrGetCache() const { return m_tmrGetCache; }
    /// True once the program has been ended.
    bool ended() const { return m_ended; }

    /// Whether a name is used by a peer whose address is not the local one.
    bool NameTaken(const QString &name) const { return m_nodes.NameTaken(name, m_localIP); }

    // Intents of the windows.
    /// The user's choices from the connect window.
    void connectAs(const QString &userName, const QString &localIP, quint32 nameColor,
                   quint32 textColor);
    /// Enters the room: binds the chat endpoint, sends the log-in request, starts the timer.
    void logIn();
    /// A line typed into the input box: a command, or a chat or action line for the room.
    void sendTyped(const QString &typed);
    /// New colours, and a new name announced to the room when it differs from the current one.
    void changeNameAndColors(const QString &newName, quint32 nameColor, quint32 textColor);
    /// Force Update: sends the current mode again, abandoning a request under way.
    void forceUpdate() { RequestCacheUpdate(); }
    /// The Clear Window command.
    void clearTranscript();
    /// A request to close the main window, which never closes: the program ends instead, at once
    /// or when the cache confirms the log-out.
    void requestClose();
    /// The user has closed the report of a failed request or of an unexpected answer.
    void cacheReportClosed();

    // The operations.
    /// Sends one datagram: to the address `body` for an acknowledgement, else to every peer.
    void SendDatagram(const QString &type, const QString &senderIP, const QString &senderName,
                      const QString &body);
    /// Acts on one received datagram by its type.
    void HandleDatagram(const QString &type, const QString &senderIP, const QString &senderName,
                        const QString &body);
    /// Sends one request to the IP cache in the current mode, abandoning one under way.
    void RequestCacheUpdate();
    /// The join, leave and name-change lines of this client.
    QString joinLine() const;
    QString leaveLine() const;
    QString nameChangeLine(const QString &newName) const;

    // Events of the client's own components.
    void tmrGetCache_Timer();
    void netCache_StateChanged(int state);
    void wskChat_DataArrival(qint64 bytesTotal);

signals:
    /// Start-up is done; the connect window should be shown.
    void connectWindowRequested();
    /// The main window's caption.
    void captionChanged(const QString &caption);
    /// The input box is enabled (log-in done) or emptied and disabled (log-out begun).
    void inputEnabledChanged(bool enabled);
    /// A line for the transcript: the colour entries it added to the table, and its fragment.
    void transcriptAppended(const QString &colours, const QString &fragment);
    /// A chat or action line from another address was added to the transcript (after
    /// transcriptAppended); the user's own lines and the system lines never raise it.
    void peerLineArrived();
    /// The transcript was cleared; the view shows transcript::ClearedNotice.
    void transcriptCleared();
    /// The roster in order, and the index to select (-1: keep the selection and the address).
    void rosterChanged(const QList<chat::NodeRecord> &nodes, int selected);
    /// A new request: the status list starts over with this line, selecting nothing.
    void cacheRequestStarted(const QString &statusLine);
    /// A further status line, to be selected.
    void cacheStatusAdded(const QString &statusLine);
    /// The name window is wanted ("/nick").
    void nameWindowRequested();
    /// Another address uses the user's name.
    void nameCollision();
    /// An answer of the cache without its frame, to show; call cacheReportClosed after.
    void unexpectedAnswer(const QString &answer);
    /// A failed cache request, with the reason to show; call cacheReportClosed after.
    void accessError(const QString &reason);

private:
    void SortAndShowNodes();
    void AppendChat(const QString &line);
    void endProgram();

    net::UdpEndpoint &m_wskChat;
    net::HttpClient &m_netCache;
    platform::Toolkit &m_toolkit;

    QString m_localIP;
    QString m_userName;
    quint32 m_nameColor = 0;
    quint32 m_textColor = 0;
    QString m_cacheMode;
    qint16 m_cacheCountdown = 0;
    QString m_systemPrefix;
    QStringList m_cacheStateNames;
    platform::ColorDialogState m_colorDialogState;
    Roster m_nodes;
    transcript::Transcript m_transcript;

    QTimer m_tmrGetCache;
    bool m_ended = false;
};

} // namespace murmelo::chat
