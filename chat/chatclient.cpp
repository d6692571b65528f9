/*
 * Runs one chat client between the windows, the UDP chat endpoint and the HTTP link to the IP
 * cache. Datagrams from peers are read, split, checked against their source address and handled by
 * type. N lines update the roster and transcript, X removes a peer, L adds a peer and gets an
 * acknowledgement back, and A adds the peer that acknowledged. Cache requests are POSTs in mode L,
 * N or X, and their framed answers reconcile the roster and drive log-in and log-out. The expected
 * order of calls is Main, connectAs, then logIn; once endProgram sets m_ended, the network
 * handlers and cacheReportClosed do nothing.
 */
#include "chatclient.h"

#include "cacheprotocol.h"
#include "chatlines.h"
#include "httpclient.h"
#include "markup.h"
#include "peerdatagram.h"
#include "udpendpoint.h"

namespace murmelo::chat {

using markup::ColorCode;
using markup::MarkCode;

// Indexed by the HTTP client's state number: 13 entries for states 0 to 12, and
// netCache_StateChanged ignores any state outside them.
const QStringList DefaultCacheStateNames = {
    QStringLiteral("(...)"),
    QStringLiteral("Resolving Host..."),
    QStringLiteral("Host Resolved"),
    QStringLiteral("Connecting to Host..."),
    QStringLiteral("Connected"),
    QStringLiteral("Sending Request..."),
    QStringLiteral("Request Sent"),
    QStringLiteral("Receiving Response..."),
    QStringLiteral("Response Received"),
    QStringLiteral("Disconnecting..."),
    QStringLiteral("Disconnected"),
    QStringLiteral("Error!"),
    QStringLiteral("Response Completed"),
};

namespace {
const QString LoggingInSuffix = QStringLiteral(" - Logging In...");
const QString LoggingOutSuffix = QStringLiteral(" - Logging Out...");
// Counted in ticks of m_tmrGetCache, whose interval is 1000 ms, so a refresh goes out about every
// 300 seconds.
constexpr qint16 RefreshPeriod = 300;
} // namespace

ChatClient::ChatClient(net::UdpEndpoint &wskChat, net::HttpClient &netCache,
                       platform::Toolkit &toolkit, QObject *parent)
    : QObject(parent), m_wskChat(wskChat), m_netCache(netCache), m_toolkit(toolkit)
{
    m_tmrGetCache.setInterval(1000);
    connect(&m_tmrGetCache, &QTimer::timeout, this, &ChatClient::tmrGetCache_Timer);
    connect(&m_wskChat, &net::UdpEndpoint::DataArrival, this, &ChatClient::wskChat_DataArrival);
    connect(&m_netCache, &net::HttpClient::StateChanged, this, &ChatClient::netCache_StateChanged);
}

void ChatClient::Main()
{
    // Main resets the run's state, so the dialog record, roster, colour table and mode all start
    // from these values.
    m_colorDialogState.CustomColors.fill(0x80808080u);
    m_colorDialogState.flags = 3;
    m_cacheCountdown = RefreshPeriod;
    m_cacheStateNames = DefaultCacheStateNames;
    m_nodes.clear();
    m_transcript.ResetColorTable();
    // Lines that start with this prefix are system lines; HandleDatagram uses it to keep joins,
    // leaves and name changes from raising peerLineArrived.
    m_systemPrefix = MarkCode(u'<') + MarkCode(u'B') + ColorCode(0) + QStringLiteral("> ");
    // The first request logs in; netCache_StateChanged switches to N once the cache answers with
    // code L.
    m_cacheMode = QStringLiteral("L");
    emit connectWindowRequested();
}

void ChatClient::connectAs(const QString &userName, const QString &localIP, quint32 nameColor,
                           quint32 textColor)
{
    m_userName = userName;
    m_localIP = localIP;
    m_nameColor = nameColor;
    m_textColor = textColor;
}

QString ChatClient::joinLine() const
{
    return systemLineBody(m_systemPrefix, m_userName, m_nameColor, m_textColor, JoinMessage);
}

QString ChatClient::leaveLine() const
{
    return systemLineBody(m_systemPrefix, m_userName, m_nameColor, m_textColor, LeaveMessage);
}

QString ChatClient::nameChangeLine(const QString &newName) const
{
    return nameChangeBody(m_systemPrefix, m_userName, newName, m_nameColor, m_textColor);
}

void ChatClient::SendDatagram(const QString &type, const QString &senderIP,
                              const QString &senderName, const QString &body)
{
    const int n = m_nodes.upperIndex();
    const QString text = joinDatagram({type, senderIP, senderName, body});
    // An acknowledgement goes only to the address carried in body, the peer that just logged in;
    // every other type goes to each roster entry, with the remote host set before each send.
    if (type == QLatin1String("A")) {
        m_wskChat.setRemoteHost(body);
        m_wskChat.SendData(text);
        return;
    }
    for (int i = 0; i <= n; ++i) {
        m_wskChat.setRemoteHost(m_nodes.Nodes(i).IP);
        m_wskChat.SendData(text);
    }
}

void ChatClient::wskChat_DataArrival(qint64 bytesTotal)
{
    if (m_ended)
        return;
    QString text;
    // A read that fails, or a malformed datagram, is dropped without a trace.
    if (!m_wskChat.GetData(text, bytesTotal))
        return;
    const SplitResult split = splitDatagram(text);
    if (split.status != SplitStatus::Ok)
        return;
    const PeerDatagram &d = split.datagram;
    // A datagram may only speak for the address it came from.
    if (d.SenderIP != m_wskChat.sourceAddress())
        return;
    HandleDatagram(d.Type, d.SenderIP, d.SenderName, d.Body);
}

void ChatClient::HandleDatagram(const QString &type, const QString &senderIP,
                                const QString &senderName, const QString &body)
{
    if (type == QLatin1String("N")) {
        // Only a name that differs from the one held for this address touches the roster, so
        // ordinary chat lines do not refill the list.
        if (m_nodes.Nodes(m_nodes.FindNode(senderIP)).Name != senderName) {
            m_nodes.AddOrUpdateNode(senderIP, senderName);
            SortAndShowNodes();
        }
        AppendChat(body);
        // Joins, leaves and name changes are system lines: only what a person says asks for
        // the user's attention.
        if (senderIP != m_localIP && !body.startsWith(m_systemPrefix))
            emit peerLineArrived();
    } else if (type == QLatin1String("X")) {
        m_nodes.RemoveNode(senderIP);
        SortAndShowNodes();
        AppendChat(body);
    } else if (type == QLatin1String("L")) {
        // A peer logging in is added, its join line shown, and an A sent back to it alone, so it
        // learns of this client.
        m_nodes.AddOrUpdateNode(senderIP, senderName);
        SortAndShowNodes();
        AppendChat(body);
        SendDatagram(QStringLiteral("A"), m_localIP, m_userName, senderIP);
    } else if (type == QLatin1String("A")) {
        m_nodes.AddOrUpdateNode(senderIP, senderName);
        SortAndShowNodes();
        // After any acknowledgement, the client checks whether its own name is now used by another
        // address.
        if (NameTaken(m_userName))
            emit nameCollision();
    }
}

void ChatClient::SortAndShowNodes()
{
    m_nodes.SortNodes();
    // A refilled list has no selection, so the first peer is selected whenever there is one.
    emit rosterChanged(m_nodes.records(), m_nodes.isEmpty() ? -1 : 0);
}

void ChatClient::AppendChat(const QString &line)
{
    const transcript::Addition added = m_transcript.AppendChat(line);
    emit transcriptAppended(added.colours, added.fragment);
}

void ChatClient::clearTranscript()
{
    m_transcript.Clear();
    emit transcriptCleared();
}

void ChatClient::RequestCacheUpdate()
{
    m_netCache.Cancel();
    emit cacheRequestStarted(QStringLiteral("Cache Update: Mode ") + m_cacheMode);
    m_netCache.Execute(QStringLiteral("POST"), cacheRequestBody(m_localIP, m_cacheMode),
                       CacheRequestHeader);
}

void ChatClient::netCache_StateChanged(int state)
{
    // Besides out-of-range states, every state is ignored once the program has ended.
    if (m_ended || state < 0 || state >= m_cacheStateNames.size())
        return;
    emit cacheStatusAdded(m_cacheStateNames.at(state));

    if (state == net::icResponseCompleted) {
        // Only the first CacheAnswerChunk characters are read; a frame cut by that limit counts as
        // unreadable.
        const QString body = m_netCache.GetChunk(CacheAnswerChunk);
        const CacheAnswer answer = readCacheAnswer(body);
        if (answer.status != CacheAnswer::Framed) {
            emit unexpectedAnswer(body);
            return;
        }
        if (answer.code == QLatin1Char('X')) {
            endProgram();
            return;
        }
        // The roster is reconciled before the join line is sent, so the join reaches every address
        // the cache just listed.
        m_nodes.ReconcileWithCache(answer.addressList);
        SortAndShowNodes();
        // Only code L completes a log-in: refresh mode follows, the caption loses its suffix, the
        // room hears the join and input is enabled.
        if (answer.code != QLatin1Char('L'))
            return;
        m_cacheMode = QStringLiteral("N");
        emit captionChanged(platform::ProgramTitle);
        SendDatagram(QStringLiteral("L"), m_localIP, m_userName, joinLine());
        emit inputEnabledChanged(true);
    } else if (state == net::icError) {
        emit accessError(m_netCache.ResponseInfo());
    }
}

void ChatClient::cacheReportClosed()
{
    // The same request again, in the same mode.
    if (!m_ended)
        RequestCacheUpdate();
}

void ChatClient::tmrGetCache_Timer()
{
    // Starting at 300, the 300th tick brings the count to 0, resets it to 300 and sends a request.
    --m_cacheCountdown;
    if (m_cacheCountdown <= 0) {
        m_cacheCountdown = RefreshPeriod;
        RequestCacheUpdate();
    }
}

void ChatClient::logIn()
{
    emit captionChanged(platform::ProgramTitle + LoggingInSuffix);
    // If binding fails, the user is told, the program ends, and neither the first request nor the
    // timer ever starts.
    if (!m_wskChat.Bind(m_wskChat.LocalPort(), m_localIP)) {
        m_toolkit.MsgBox(QStringLiteral("Murmelo cannot receive chat lines on %1, port %2: %3")
                             .arg(m_localIP)
                             .arg(m_wskChat.LocalPort())
                             .arg(m_wskChat.bindError()),
                         platform::MsgStyle::Warning);
        endProgram();
        return;
    }
    RequestCacheUpdate();
    m_tmrGetCache.start();
}

void ChatClient::requestClose()
{
    if (m_ended)
        return;
    // Mode X means a log-out is already waiting on the cache, so the user may end now instead of
    // waiting for it.
    if (m_cacheMode == QLatin1String("X")) {
        const int answer = m_toolkit.MsgBox(
            QStringLiteral("The program is currently trying to log out from the server.\r\n"
                           "Do you want to terminate now?"),
            platform::MsgStyle::YesNoQuestion, QStringLiteral("Logout"));
        if (answer == platform::vbYes)
            endProgram();
        return;
    }
    // With no peers, no leave line is needed and no log-out request is sent; the program ends at
    // once.
    if (m_nodes.isEmpty()) {
        endProgram();
        return;
    }
    emit inputEnabledChanged(false);
    emit captionChanged(platform::ProgramTitle + LoggingOutSuffix);
    SendDatagram(QStringLiteral("X"), m_localIP, m_userName, leaveLine());
    // The timer stops so that a refresh cannot replace the X request; the program ends when the
    // cache answers with code X.
    m_tmrGetCache.stop();
    m_cacheMode = QStringLiteral("X");
    RequestCacheUpdate();
}

void ChatClient::sendTyped(const QString &typed)
{
    const TypedLine line = composeTypedLine(typed, m_userName, m_nameColor, m_textColor);
    switch (line.kind) {
    case TypedLine::Quit:
        requestClose();
        break;
    case TypedLine::Nick:
        emit nameWindowRequested();
        break;
    case TypedLine::Clear:
        clearTranscript();
        break;
    case TypedLine::Chat:
    case TypedLine::Action:
        SendDatagram(QStringLiteral("N"), m_localIP, m_userName, line.body);
        break;
    }
}

void ChatClient::changeNameAndColors(const QString &newName, quint32 nameColor, quint32 textColor)
{
    // Colours are always stored; the room hears only a change of name.
    m_nameColor = nameColor;
    m_textColor = textColor;
    if (newName == m_userName)
        return;
    // The line names the old name, which m_userName still holds, in the new colours.
    SendDatagram(QStringLiteral("N"), m_localIP, newName, nameChangeLine(newName));
    m_userName = newName;
}

void ChatClient::endProgram()
{
    // m_ended is set first, so handlers that run during or after the shutdown calls return early.
    m_ended = true;
    m_tmrGetCache.stop();
    m_netCache.Cancel();
    m_toolkit.EndProgram();
}

} // namespace murmelo::chat
