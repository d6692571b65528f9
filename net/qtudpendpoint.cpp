#include "qtudpendpoint.h"

#include "codepage1252.h"

#include <QPointer>
#include <QRegularExpression>

#include <optional>

#include <sys/socket.h>

namespace murmelo::net {

namespace {

// The kernel's default receive buffer holds only a few hundred small datagrams; a room that sends
// while this client sits in a blocking call (a resolver look-up, a slow disk) must not lose lines.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

// The largest UDP payload over IPv4 is 65,507 bytes, so no datagram is ever cut.
constexpr qsizetype ReadBufferBytes = 64 * 1024;

// Datagrams not yet announced may hold this much (payload plus a little per datagram); past it a
// flood is dropped here as the kernel would drop it, rather than held without bound.
constexpr qsizetype MaxQueuedBytes = 8 * 1024 * 1024;
constexpr qsizetype PerDatagramCost = 64;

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
    // now and handlers run later from events of their own. Reading goes on until a read fails:
    // only a read (even a failed one) re-arms Qt's notification, and this is the one place that
    // reads, so a readiness that Qt has noticed always finds its datagram here.
    if (m_readBuffer.size() != ReadBufferBytes)
        m_readBuffer.resize(ReadBufferBytes);
    for (;;) {
        QHostAddress sender;
        const qint64 size =
            m_socket.readDatagram(m_readBuffer.data(), m_readBuffer.size(), &sender);
        if (size < 0)
            break;
        const qsizetype cost = qsizetype(size) + PerDatagramCost;
        if (m_queuedBytes + cost > MaxQueuedBytes)
            continue;
        m_queuedBytes += cost;
        m_queue.push_back({m_readBuffer.first(size), dottedText(sender)});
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
    m_queuedBytes -= datagram.payload.size() + PerDatagramCost;
    // The next datagram gets its event before this handler runs: a handler that waits in a
    // nested event loop must not hold up the rest.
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
