#include "qtudpendpoint.h"

#include "codepage1252.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QRegularExpression>

#include <optional>

#include <sys/socket.h>

namespace murmelo::net {

namespace {

// The kernel's default receive buffer holds only a few hundred small datagrams; a room that sends
// while this client sits in a blocking call (a resolver look-up, a slow disk) must not lose lines.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

// Past this many unannounced datagrams the rest wait in the kernel's buffer: a flood then costs
// the kernel's drops, not unbounded memory here.
constexpr std::size_t MaxQueued = 8192;

QString dottedText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

std::optional<QHostAddress> parseDotted(const QString &text)
{
    static const QRegularExpression dotted(QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}$)"));
    QHostAddress address;
    if (!dotted.match(text).hasMatch() || !address.setAddress(text) ||
        address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address;
}

} // namespace

QtUdpEndpoint::QtUdpEndpoint(QObject *parent) : UdpEndpoint(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &QtUdpEndpoint::readPending);
}

QtUdpEndpoint::~QtUdpEndpoint() = default;

bool QtUdpEndpoint::Bind(quint16 port, const QString &localAddress)
{
    const auto address = parseDotted(localAddress);
    if (!address) {
        m_bindError = QStringLiteral("\"%1\" is not an IPv4 address").arg(localAddress);
        return false;
    }
    if (!m_socket.bind(*address, port, QAbstractSocket::DontShareAddress)) {
        m_bindError = m_socket.errorString();
        return false;
    }
    m_bindError.clear();
    enlargeReceiveBuffer();
    return true;
}

void QtUdpEndpoint::enlargeReceiveBuffer()
{
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
#ifdef SO_RCVBUFFORCE
    // SO_RCVBUF is clamped to net.core.rmem_max; with CAP_NET_ADMIN (root) the forced form is
    // not. Without the capability this fails and the clamped size stays.
    const int bytes = ReceiveBufferBytes;
    ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &bytes,
                 sizeof bytes);
#endif
}

void QtUdpEndpoint::SendData(const QString &text)
{
    // Sending from an unbound socket would bind it to a random port and make the later Bind fail.
    if (m_socket.state() != QAbstractSocket::BoundState)
        return;
    const auto destination = parseDotted(m_remoteHost);
    if (!destination)
        return;
    m_socket.writeDatagram(toWire(text), *destination, ChatPort);
}

void QtUdpEndpoint::readPending()
{
    // Qt announces readyRead again only after this slot returns, so everything readable is taken
    // now, and handlers run later from their own events.
    while (m_queue.size() < MaxQueued && m_socket.hasPendingDatagrams()) {
        // receiveDatagram sizes its buffer with pendingDatagramSize, so no datagram is cut.
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!datagram.isValid())
            break;
        m_queue.push_back({datagram.data(), dottedText(datagram.senderAddress())});
    }
    scheduleDispatch();
}

void QtUdpEndpoint::scheduleDispatch()
{
    if (m_dispatchScheduled || m_queue.empty())
        return;
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(this, &QtUdpEndpoint::dispatchOne, Qt::QueuedConnection);
}

void QtUdpEndpoint::dispatchOne()
{
    m_dispatchScheduled = false;
    if (m_queue.empty())
        return;
    Datagram datagram = std::move(m_queue.front());
    m_queue.pop_front();
    // Top up from the socket when the queue was full, then make sure the next datagram has its
    // event before this handler runs: a handler that waits in a nested event loop must not hold
    // up the rest.
    if (m_socket.hasPendingDatagrams())
        readPending();
    scheduleDispatch();

    Datagram *const outer = m_current;
    m_current = &datagram;
    const QPointer<QtUdpEndpoint> alive(this);
    emit DataArrival(datagram.payload.size());
    if (alive)
        m_current = outer;
}

bool QtUdpEndpoint::GetData(QString &text, qint64 byteCount)
{
    if (m_current == nullptr || m_current->handedOver)
        return false;
    m_current->handedOver = true;
    text = fromWire(QByteArrayView(m_current->payload)
                        .first(qBound<qint64>(0, byteCount, m_current->payload.size())));
    m_lastSource = m_current->source;
    return true;
}

} // namespace murmelo::net
