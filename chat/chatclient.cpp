#include "chatclient.h"

#include "cacheprotocol.h"
#include "chatlines.h"
#include "httpclient.h"
#include "label.h"
#include "listcontrol.h"
#include "mainwindowview.h"
#include "markup.h"
#include "peerdatagram.h"
#include "richtextview.h"
#include "udpendpoint.h"

namespace murmelo::chat {

using markup::ColorCode;
using markup::MarkCode;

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

ChatClient::~ChatClient()
{
    Nodes.attach(nullptr, nullptr);
    Transcript.attach(nullptr, nullptr);
}

void ChatClient::Main()
{
    FieldSep = markup::FieldSepChar;
    CodeMark = markup::CodeMarkChar;
    ColorDialogState.CustomColors.fill(0x80808080u);
    ColorDialogState.flags = 3;
    CacheCountdown = RefreshPeriod;
    CacheStateNames = DefaultCacheStateNames;
    Nodes.clear();
    Transcript.ResetColorTable();
    SystemPrefix = MarkCode(u'<') + MarkCode(u'B') + ColorCode(0) + QStringLiteral("> ");
    CacheMode = QStringLiteral("L");
    emit connectWindowRequested();
}

QString ChatClient::joinLine() const
{
    return systemLineBody(SystemPrefix, UserName, NameColor, TextColor, JoinMessage);
}

QString ChatClient::leaveLine() const
{
    return systemLineBody(SystemPrefix, UserName, NameColor, TextColor, LeaveMessage);
}

QString ChatClient::nameChangeLine(const QString &newName) const
{
    return nameChangeBody(SystemPrefix, UserName, newName, NameColor, TextColor);
}

void ChatClient::SendDatagram(const QString &type, const QString &senderIP,
                              const QString &senderName, const QString &body)
{
    const int n = Nodes.upperIndex();
    const QString text = joinDatagram({type, senderIP, senderName, body});
    if (type == QLatin1String("A")) {
        m_wskChat.setRemoteHost(body);
        m_wskChat.SendData(text);
        return;
    }
    for (int i = 0; i <= n; ++i) {
        m_wskChat.setRemoteHost(Nodes.Nodes(i).IP);
        m_wskChat.SendData(text);
    }
}

void ChatClient::wskChat_DataArrival(qint64 bytesTotal)
{
    if (m_ended)
        return;
    QString text;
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
        if (Nodes.Nodes(Nodes.FindNode(senderIP)).Name != senderName) {
            Nodes.AddOrUpdateNode(senderIP, senderName);
            Nodes.SortAndShowNodes();
        }
        Transcript.AppendChat(body);
    } else if (type == QLatin1String("X")) {
        Nodes.RemoveNode(senderIP);
        Nodes.SortAndShowNodes();
        Transcript.AppendChat(body);
    } else if (type == QLatin1String("L")) {
        Nodes.AddOrUpdateNode(senderIP, senderName);
        Nodes.SortAndShowNodes();
        Transcript.AppendChat(body);
        SendDatagram(QStringLiteral("A"), LocalIP, UserName, senderIP);
    } else if (type == QLatin1String("A")) {
        Nodes.AddOrUpdateNode(senderIP, senderName);
        Nodes.SortAndShowNodes();
        if (NameTaken(UserName))
            reportCollision();
    }
}

void ChatClient::reportCollision()
{
    // Acknowledgements keep arriving while the box or the name window waits for the user; one
    // warning and one name window are enough.
    if (m_collisionOpen || (m_view && m_view->nameWindowOpen()))
        return;
    m_collisionOpen = true;
    m_toolkit.MsgBox(QStringLiteral("Username Collision! Choose a New Name."),
                     platform::MsgStyle::Warning, QStringLiteral("Error"));
    if (!m_ended && m_view && !m_view->nameWindowOpen())
        m_view->mnuChange_Click();
    m_collisionOpen = false;
}

void ChatClient::RequestCacheUpdate()
{
    m_netCache.Cancel();
    if (m_view) {
        ClearList(m_view->lstCacheStat());
        m_view->lstCacheStat().AddItem(QStringLiteral("Cache Update: Mode ") + CacheMode);
    }
    m_netCache.Execute(QStringLiteral("POST"), cacheRequestBody(LocalIP, CacheMode),
                       CacheRequestHeader);
}

void ChatClient::netCache_StateChanged(int state)
{
    if (m_ended || state < 0 || state >= CacheStateNames.size())
        return;
    if (m_view) {
        platform::ListControl &status = m_view->lstCacheStat();
        status.AddItem(CacheStateNames.at(state));
        status.setListIndex(status.ListCount() - 1);
    }

    if (state == net::icResponseCompleted) {
        const QString body = m_netCache.GetChunk(CacheAnswerChunk);
        const CacheAnswer answer = readCacheAnswer(body);
        if (answer.status != CacheAnswer::Framed) {
            if (m_view)
                m_view->Msg(body, QStringLiteral("Unexpected Server Response"));
            if (!m_ended)
                RequestCacheUpdate();
            return;
        }
        if (answer.code == QLatin1Char('X')) {
            endProgram();
            return;
        }
        Nodes.ReconcileWithCache(answer.addressList);
        if (answer.code != QLatin1Char('L'))
            return;
        CacheMode = QStringLiteral("N");
        if (m_view)
            m_view->setCaption(platform::ProgramTitle);
        SendDatagram(QStringLiteral("L"), LocalIP, UserName, joinLine());
        if (m_view) {
            m_view->setSendEnabled(true);
            if (m_view->Enabled())
                m_view->focusSend();
        }
    } else if (state == net::icError) {
        m_toolkit.MsgBox(m_netCache.ResponseInfo(), platform::MsgStyle::Warning,
                         QStringLiteral("IP-Cache Access Error"));
        if (!m_ended)
            RequestCacheUpdate();
    }
}

void ChatClient::tmrGetCache_Timer()
{
    --CacheCountdown;
    if (CacheCountdown <= 0) {
        CacheCountdown = RefreshPeriod;
        RequestCacheUpdate();
    }
}

void ChatClient::frmMain_Load(MainWindowView &view)
{
    m_view = &view;
    Nodes.attach(&view.lstNodes(), &view.lblShowNodeIP());
    Transcript.attach(&view.rtfChat(), &view);
    connect(&view.lstNodes(), &platform::ListControl::Click, this,
            [this] { Nodes.lstNodes_Click(); });
    connect(&view.rtfChat(), &platform::RichTextView::Change, this,
            [this] { Transcript.rtfChat_Change(); });

    view.setCaption(platform::ProgramTitle + LoggingInSuffix);
    view.setSendForeColor(TextColor);
    if (!m_wskChat.Bind(m_wskChat.LocalPort(), LocalIP)) {
        m_toolkit.MsgBox(QStringLiteral("Murmelo cannot receive chat lines on %1, port %2: %3")
                             .arg(LocalIP)
                             .arg(m_wskChat.LocalPort())
                             .arg(m_wskChat.bindError()),
                         platform::MsgStyle::Warning);
        endProgram();
        return;
    }
    RequestCacheUpdate();
    m_tmrGetCache.start();
}

bool ChatClient::frmMain_Unload()
{
    if (m_ended)
        return true;
    if (CacheMode == QLatin1String("X")) {
        const int answer = m_toolkit.MsgBox(
            QStringLiteral("The program is currently trying to log out from the server.\r\n"
                           "Do you want to terminate now?"),
            platform::MsgStyle::YesNoQuestion, QStringLiteral("Logout"));
        if (answer == platform::vbYes)
            endProgram();
        return true;
    }
    if (Nodes.isEmpty()) {
        endProgram();
        return true;
    }
    if (m_view) {
        m_view->setSendText(QString());
        m_view->setSendEnabled(false);
        m_view->setCaption(platform::ProgramTitle + LoggingOutSuffix);
    }
    SendDatagram(QStringLiteral("X"), LocalIP, UserName, leaveLine());
    m_tmrGetCache.stop();
    CacheMode = QStringLiteral("X");
    RequestCacheUpdate();
    return true;
}

void ChatClient::cmdSend_Click(const QString &typed)
{
    const TypedLine line = composeTypedLine(typed, UserName, NameColor, TextColor);
    switch (line.kind) {
    case TypedLine::Quit:
        frmMain_Unload();
        break;
    case TypedLine::Nick:
        if (m_view)
            m_view->mnuChange_Click();
        break;
    case TypedLine::Clear:
        Transcript.mnuChatClear_Click();
        break;
    case TypedLine::Chat:
    case TypedLine::Action:
        SendDatagram(QStringLiteral("N"), LocalIP, UserName, line.body);
        break;
    }
    if (m_ended || !m_view)
        return;
    m_view->setSendText(QString());
    if (m_view->Enabled() && m_view->sendEnabled())
        m_view->focusSend();
}

void ChatClient::endProgram()
{
    m_ended = true;
    m_tmrGetCache.stop();
    m_netCache.Cancel();
    m_toolkit.EndProgram();
}

} // namespace murmelo::chat
