#pragma once

#include "udpendpoint.h"

#include <QObject>
#include <QString>

#include <functional>

namespace murmelo::testing {

/// A chat line as a peer at `from` sends it: only such datagrams reach the handlers.
inline QString chatLineFrom(const QString &from, const QString &body)
{
    return QStringLiteral("N\u0001") + from + QStringLiteral("\u0001ann\u0001") + body;
}

/// One datagram as a receiver read it.
struct Received
{
    QString text;
    QString source;
    qint64 announced = 0;
    bool secondReadRefused = false;
};

/// Reads as the chat does: GetData with the announced size, then the source; records each read.
class Recorder : public QObject
{
public:
    explicit Recorder(net::UdpEndpoint &endpoint) : m_endpoint(endpoint)
    {
        QObject::connect(&endpoint, &net::UdpEndpoint::DataArrival, this, &Recorder::onArrival);
    }

    QList<Received> received;
    std::function<void(const Received &)> afterRead;

private:
    void onArrival(qint64 bytes)
    {
        Received r;
        r.announced = bytes;
        if (!m_endpoint.GetData(r.text, bytes))
            return;
        r.source = m_endpoint.sourceAddress();
        QString again;
        r.secondReadRefused = !m_endpoint.GetData(again, bytes);
        received.append(r);
        if (afterRead)
            afterRead(received.last());
    }

    net::UdpEndpoint &m_endpoint;
};

} // namespace murmelo::testing
