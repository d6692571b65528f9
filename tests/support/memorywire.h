#pragma once

#include "udpendpoint.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

namespace murmelo::testing {

class WireEndpoint;

/// An in-memory datagram network: endpoints bound to addresses exchange datagrams through it,
/// delivered from the event loop as a socket's would be. A test can also inject a datagram with
/// any source address.
class MemoryWire
{
public:
    struct Sent
    {
        QString from;
        QString to;
        QString text;
    };

    /// Every datagram sent through the wire, in order.
    QList<Sent> sent;

    /// Delivers `text` to the endpoint bound to `to`, as coming from `from`.
    void deliver(const QString &from, const QString &to, const QString &text);

private:
    friend class WireEndpoint;
    QHash<QString, QPointer<WireEndpoint>> m_bound;
};

/// A UDP endpoint on a MemoryWire.
class WireEndpoint : public net::UdpEndpoint
{
    Q_OBJECT
public:
    explicit WireEndpoint(MemoryWire &wire, QObject *parent = nullptr);
    ~WireEndpoint() override;

    quint16 LocalPort() const override { return net::ChatPort; }
    bool Bind(quint16 port, const QString &localAddress) override;
    QString bindError() const override { return m_bindError; }
    void setRemoteHost(const QString &host) override { m_remoteHost = host; }
    QString RemoteHost() const override { return m_remoteHost; }
    void SendData(const QString &text) override;
    bool GetData(QString &text, qint64 byteCount) override;
    QString sourceAddress() const override { return m_lastSource; }

    QString boundAddress() const { return m_address; }

private:
    friend class MemoryWire;
    struct Datagram
    {
        QString from;
        QString text;
    };
    void enqueue(const QString &from, const QString &text);
    void dispatch();

    MemoryWire &m_wire;
    QString m_address;
    QString m_bindError;
    QString m_remoteHost;
    QList<Datagram> m_queue;
    bool m_current = false;
    Datagram m_currentDatagram;
    QString m_lastSource;
};

} // namespace murmelo::testing
