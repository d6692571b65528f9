/*
 * Moves datagrams between endpoints through the wire's shared table of bound addresses. SendData
 * passes text to deliver, which encodes it, logs it and hands the bytes to the endpoint bound at
 * the destination. receive checks and queues each datagram, then schedules dispatch on the event
 * loop. dispatch announces one datagram, and while that signal runs, GetData may take it once.
 */
#include "memorywire.h"

#include "codepage1252.h"
#include "datagramcheck.h"

#include <QMetaObject>

namespace murmelo::testing {

void MemoryWire::deliver(const QString &from, const QString &to, const QString &text)
{
    // The log keeps the text decoded back from the wire bytes, so a test sees what the encoding
    // preserved, not what was passed in.
    const QByteArray bytes = net::toWire(text);
    sent.append({from, to, net::fromWire(bytes)});
    const QPointer<WireEndpoint> endpoint = m_bound.value(to);
    if (endpoint)
        endpoint->receive(from, bytes);
}

WireEndpoint::WireEndpoint(MemoryWire &wire, QObject *parent) : UdpEndpoint(parent), m_wire(wire) {}

WireEndpoint::~WireEndpoint()
{
    if (!m_address.isEmpty())
        m_wire.m_bound.remove(m_address);
}

bool WireEndpoint::Bind(quint16 port, const QString &localAddress)
{
    if (!net::isDottedIPv4(localAddress)) {
        m_bindError = QStringLiteral("\"%1\" is not an IPv4 address").arg(localAddress);
        return false;
    }
    // A second Bind of the same endpoint, a port other than ChatPort, or an address held by a live
    // endpoint all fail. A destroyed endpoint's QPointer reads null, so its address can be bound
    // again.
    if (port != net::ChatPort || !m_address.isEmpty() || m_wire.m_bound.value(localAddress)) {
        m_bindError = QStringLiteral("The address is not available");
        return false;
    }
    m_address = localAddress;
    m_wire.m_bound.insert(localAddress, this);
    return true;
}

void WireEndpoint::SendData(const QString &text)
{
    // As a socket: nothing leaves before Bind, nor towards what is no IPv4 address.
    if (m_address.isEmpty() || !net::isDottedIPv4(m_remoteHost))
        return;
    m_wire.deliver(m_address, m_remoteHost, text);
}

void WireEndpoint::receive(const QString &from, const QByteArray &bytes)
{
    if (net::admitDatagram(bytes, from.toLatin1()) != net::Admission::Admitted)
        return;
    m_queue.append({from, bytes});
    QMetaObject::invokeMethod(this, &WireEndpoint::dispatch, Qt::QueuedConnection);
}

void WireEndpoint::dispatch()
{
    if (m_queue.isEmpty())
        return;
    Datagram datagram = m_queue.takeFirst();
    // Saving and restoring the outer datagram lets a handler that runs the event loop nest
    // dispatch. The restore is skipped when the endpoint was destroyed during the signal.
    Datagram *const outer = m_current;
    m_current = &datagram;
    const QPointer<WireEndpoint> alive(this);
    emit DataArrival(datagram.bytes.size());
    if (alive)
        m_current = outer;
}

bool WireEndpoint::GetData(QString &text, qint64 byteCount)
{
    if (!m_current || m_current->handedOver)
        return false;
    m_current->handedOver = true;
    // byteCount is clamped to 0..size: 100 for a 5-byte datagram reads all 5, and a negative count
    // reads none.
    text = net::fromWire(QByteArrayView(m_current->bytes)
                             .first(qBound<qint64>(0, byteCount, m_current->bytes.size())));
    m_lastSource = m_current->from;
    return true;
}

} // namespace murmelo::testing
