#pragma once

#include <QObject>
#include <QString>

namespace murmelo::net {

// The port that peers send to and receive on.
inline constexpr quint16 ChatPort = 48621;

/// The UDP endpoint of the chat: one socket bound to the chosen local address and the chat port.
/// Datagram text travels one byte per character (Windows-1252, see codepage1252.h). Nothing is
/// sent before Bind succeeded.
///
/// Only datagrams that admitDatagram (datagramcheck.h) admits are announced: one that is too
/// long, has a fifth field or names another sender than its source is dropped unseen.
///
/// DataArrival is raised once per received datagram, on the GUI thread, from the event loop (never
/// from inside SendData, nor from inside another DataArrival handler except through the event
/// loop it runs), so a handler that opens a modal window does not block later datagrams: they are
/// delivered inside the nested event loop, each exactly once and in order.
class UdpEndpoint : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~UdpEndpoint() override = default;

    virtual quint16 LocalPort() const = 0;
    /// Binds to localAddress:port without address sharing. False on failure; bindError() says why.
    virtual bool Bind(quint16 port, const QString &localAddress) = 0;
    virtual QString bindError() const = 0;

    /// Destination (dotted text) of the following SendData calls; the remote port is the chat port.
    virtual void setRemoteHost(const QString &host) = 0;
    /// Sends one datagram whose payload is the text, one byte per character. Returns at once.
    virtual void SendData(const QString &text) = 0;

    /// Hands over the datagram announced by the DataArrival being handled. False when there is none
    /// (or it was read already); the caller then drops it.
    virtual bool GetData(QString &text, qint64 byteCount) = 0;
    /// Dotted source address of the datagram that GetData handed over last.
    virtual QString sourceAddress() const = 0;

signals:
    void DataArrival(qint64 bytesTotal);
};

} // namespace murmelo::net
