#pragma once

#include "udpendpoint.h"

#include <QByteArray>
#include <QString>
#include <QUdpSocket>

#include <deque>

namespace murmelo::net {

/// The chat's UDP endpoint on a QUdpSocket.
///
/// Readable datagrams are taken from the socket in bounded batches, checked (admitDatagram) and
/// queued, and each queued one is then announced from an event of its own turn. A DataArrival
/// handler that waits in a nested event loop (a modal window) therefore still sees the datagrams
/// that arrive meanwhile, each once and in order; and a flood never holds the event loop for
/// longer than one batch.
class QtUdpEndpoint final : public UdpEndpoint
{
    Q_OBJECT
public:
    /// Bytes that datagrams waiting to be announced may hold, allocations included; past it
    /// arrivals are dropped as the kernel would drop them, rather than held without bound.
    static constexpr qsizetype MaxQueuedBytes = 8 * 1024 * 1024;

    explicit QtUdpEndpoint(QObject *parent = nullptr);
    ~QtUdpEndpoint() override;

    quint16 LocalPort() const override { return ChatPort; }
    bool Bind(quint16 port, const QString &localAddress) override;
    /// The system's reason for the last failed Bind, without the address.
    QString bindError() const override { return m_bindError; }

    void setRemoteHost(const QString &host) override;
    void SendData(const QString &text) override;

    bool GetData(QString &text, qint64 byteCount) override;
    QString sourceAddress() const override { return m_lastSource; }

private:
    struct Datagram
    {
        QByteArray payload;
        quint32 source = 0; // IPv4, host order
        bool handedOver = false;
    };

    void readPending();
    void admit(QByteArrayView payload, quint32 source);
    void scheduleDispatch();
    void dispatch();
    void enlargeReceiveBuffer();
    static qsizetype heldBytes(const Datagram &datagram);

    QUdpSocket m_socket;
    QString m_bindError;
    QHostAddress m_remote;
    QString m_lastSource;
    quint32 m_lastSourceAddress = 0;
    QByteArray m_readBuffer;
    std::deque<Datagram> m_queue;
    qsizetype m_queuedBytes = 0;
    // The datagram whose DataArrival is being handled (the innermost one while handlers nest).
    Datagram *m_current = nullptr;
    bool m_dispatchScheduled = false;
};

} // namespace murmelo::net
