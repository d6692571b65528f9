#include "qtudpendpoint.h"

#include "codepage1252.h"
#include "datagramcheck.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>

#include <optional>

#include <sys/socket.h>

namespace murmelo::net {

namespace {

// The kernel's default receive buffer holds only a few hundred small datagrams; a room that sends
// while this client sits in a blocking call (a resolver look-up, a slow disk) must not lose lines.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

// The largest UDP payload over IPv4 is 65,507 bytes, so no datagram is ever cut (and one longer
// than the chat accepts is seen whole, and dropped).
constexpr qsizetype ReadBufferBytes = 64 * 1024;

// One readiness signal reads at most this many datagrams, or for this long; one dispatch event
// announces at most this many, or for this long. What is left waits for the next turn of the
// event loop, so timers, input and painting keep their turns during a flood.
constexpr int MaxReadsPerSignal = 256;
constexpr qint64 ReadBudgetNs = 4'000'000;
constexpr int MaxAnnouncementsPerEvent = 64;
constexpr qint64 AnnounceBudgetNs = 4'000'000;

// What one queued datagram costs besides its payload's capacity: the queue's slot and the
// payload's allocation header with the allocator's own bookkeeping.
constexpr qsizetype AllocationOverhead = 32;

// Dotted text of an IPv4 address, written into `buffer` (at least 16 bytes) without allocating.
QByteArrayView dotted(quint32 address, char *buffer)
{
    char *out = buffer;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned octet = (address >> shift) & 0xFF;
        if (octet >= 100)
            *out++ = char('0' + octet / 100);
        if (octet >= 10)
            *out++ = char('0' + octet / 10 % 10);
        *out++ = char('0' + octet % 10);
        if (shift > 0)
            *out++ = '.';
    }
    return QByteArrayView(buffer, out - buffer);
}

std::optional<QHostAddress> parseDotted(const QString &text)
{
    if (!isDottedIPv4(text))
        return std::nullopt;
    return QHostAddress(text);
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

void QtUdpEndpoint::setRemoteHost(const QString &host)
{
    // Parsed once here rather than for every SendData: a line goes to every address in turn.
    const auto address = parseDotted(host);
    m_remote = address ? *address : QHostAddress();
}

void QtUdpEndpoint::SendData(const QString &text)
{
    // Sending from an unbound socket would bind it to a random port and make the later Bind fail.
    if (m_socket.state() != QAbstractSocket::BoundState || m_remote.isNull())
        return;
    m_socket.writeDatagram(toWire(text), m_remote, ChatPort);
}

void QtUdpEndpoint::readPending()
{
    // Reads happen here alone, inside readyRead, and at least one per signal: Qt raises readyRead
    // again only after a read (even a failed one) re-armed its notification, so a readiness that
    // Qt has noticed always finds its datagram here, and what a bounded batch leaves in the socket
    // raises the signal again on the next turn of the event loop.
    if (m_readBuffer.size() != ReadBufferBytes)
        m_readBuffer.resize(ReadBufferBytes);
    QElapsedTimer clock;
    clock.start();
    for (int reads = 0; reads < MaxReadsPerSignal; ++reads) {
        QHostAddress sender;
        const qint64 size =
            m_socket.readDatagram(m_readBuffer.data(), m_readBuffer.size(), &sender);
        if (size < 0)
            break;
        bool isV4 = false;
        const quint32 source = sender.toIPv4Address(&isV4);
        if (isV4)
            admit(QByteArrayView(m_readBuffer.constData(), size), source);
        if (clock.nsecsElapsed() >= ReadBudgetNs)
            break;
    }
    scheduleDispatch();
}

void QtUdpEndpoint::admit(QByteArrayView payload, quint32 source)
{
    char buffer[16];
    if (admitDatagram(payload, dotted(source, buffer)) != Admission::Admitted)
        return;
    Datagram datagram{payload.toByteArray(), source};
    const qsizetype cost = heldBytes(datagram);
    if (m_queuedBytes + cost > MaxQueuedBytes)
        return;
    m_queuedBytes += cost;
    m_queue.push_back(std::move(datagram));
}

qsizetype QtUdpEndpoint::heldBytes(const Datagram &datagram)
{
    return qsizetype(sizeof(Datagram)) + AllocationOverhead + datagram.payload.capacity();
}

void QtUdpEndpoint::scheduleDispatch()
{
    if (m_dispatchScheduled || m_queue.empty())
        return;
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(this, &QtUdpEndpoint::dispatch, Qt::QueuedConnection);
}

void QtUdpEndpoint::dispatch()
{
    m_dispatchScheduled = false;
    const QPointer<QtUdpEndpoint> alive(this);
    QElapsedTimer clock;
    clock.start();
    for (int announced = 0; announced < MaxAnnouncementsPerEvent && !m_queue.empty(); ++announced) {
        if (announced > 0 && clock.nsecsElapsed() >= AnnounceBudgetNs)
            break;
        Datagram datagram = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= heldBytes(datagram);
        // The rest get their event before this handler runs: a handler that waits in a nested
        // event loop must not hold them up. They are announced there, in order; back here, this
        // loop goes on with whatever is still queued.
        scheduleDispatch();

        Datagram *const outer = m_current;
        m_current = &datagram;
        emit DataArrival(datagram.payload.size());
        if (!alive)
            return;
        m_current = outer;
    }
    scheduleDispatch();
}

bool QtUdpEndpoint::GetData(QString &text, qint64 byteCount)
{
    if (m_current == nullptr || m_current->handedOver)
        return false;
    m_current->handedOver = true;
    text = fromWire(QByteArrayView(m_current->payload)
                        .first(qBound<qint64>(0, byteCount, m_current->payload.size())));
    if (m_lastSource.isEmpty() || m_current->source != m_lastSourceAddress) {
        m_lastSourceAddress = m_current->source;
        m_lastSource = QHostAddress(m_current->source).toString();
    }
    return true;
}

} // namespace murmelo::net
