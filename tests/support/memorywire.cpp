#include "memorywire.h"

#include <QMetaObject>

namespace murmelo::testing {

void MemoryWire::deliver(const QString &from, const QString &to, const QString &text)
{
    sent.append({from, to, text});
    const QPointer<WireEndpoint> endpoint = m_bound.value(to);
    if (endpoint)
        endpoint->enqueue(from, text);
}

WireEndpoint::WireEndpoint(MemoryWire &wire, QObject *parent) : UdpEndpoint(parent), m_wire(wire)
{
}

WireEndpoint::~WireEndpoint()
{
    if (!m_address.isEmpty())
        m_wire.m_bound.remove(m_address);
}

bool WireEndpoint::Bind(quint16 port, const QString &localAddress)
{
    if (port != net::ChatPort || localAddress.isEmpty() || m_wire.m_bound.value(localAddress)) {
        m_bindError = QStringLiteral("The address is not available");
        return false;
    }
    m_address = localAddress;
    m_wire.m_bound.insert(localAddress, this);
    return true;
}

void WireEndpoint::SendData(const QString &text)
{
    m_wire.deliver(m_address, m_remoteHost, text);
}

void WireEndpoint::enqueue(const QString &from, const QString &text)
{
    m_queue.append({from, text});
    QMetaObject::invokeMethod(this, &WireEndpoint::dispatch, Qt::QueuedConnection);
}

void WireEndpoint::dispatch()
{
    if (m_queue.isEmpty())
        return;
    m_currentDatagram = m_queue.takeFirst();
    m_current = true;
    emit DataArrival(m_currentDatagram.text.size());
    m_current = false;
}

bool WireEndpoint::GetData(QString &text, qint64 byteCount)
{
    Q_UNUSED(byteCount);
    if (!m_current)
        return false;
    m_current = false;
    text = m_currentDatagram.text;
    m_lastSource = m_currentDatagram.from;
    return true;
}

} // namespace murmelo::testing
