#pragma once

#include "udpendpoint.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

namespace murmelo::testing {

class WireEndpoint;

/// An in-memory datagram network: endpoints bound to addresses exchange datagrams through it as
/// they would over sockets: bytes in the wire's code page, delivered later from the event loop,
/// checked and announced as the real endpoint does (the contract test runs both on one table). A
/// test can also inject a datagram with any source address.
class MemoryWire
{
public:
    struct Sent
    {
        QString from;
        QString to;
        QString text; // as it travelled: decoded from the bytes on the wire
    };

    /// Every datagram sent through the wire, in order.
    QList<Sent> sent;

    /// Puts `text` on the wire from `from` to `to`; the endpoint bound to `to`, if any, receives
    /// it.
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
    void SendData(const QString &text) override;
    bool GetData(QString &text, qint64 byteCount) override;
    QString sourceAddress() const override { return m_lastSource; }

    QString boundAddress() const { return m_address; }

private:
    friend class MemoryWire;
    struct Datagram
    {
        QString from;
        QByteArray bytes;
        bool handedOver = false;
    };
    void receive(const QString &from, const QByteArray &bytes);
    void dispatch();

    MemoryWire &m_wire;
    QString m_address;
    QString m_bindError;
    QString m_remoteHost;
    QList<Datagram> m_queue;
    Datagram *m_current = nullptr;
    QString m_lastSource;
};

} // namespace murmelo::testing
