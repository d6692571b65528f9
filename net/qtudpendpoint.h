#pragma once

#include "udpendpoint.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include <deque>

namespace murmelo::net {

/// The chat's UDP endpoint on a QUdpSocket.
///
/// Every readable datagram is taken from the socket at once into a queue, and each one is then
/// announced from an event of its own. A DataArrival handler that waits in a nested event loop (a
/// modal window) therefore still sees the datagrams that arrive meanwhile, each once and in order.
class QtUdpEndpoint final : public UdpEndpoint
{
    Q_OBJECT
public:
    explicit QtUdpEndpoint(QObject *parent = nullptr);
    ~QtUdpEndpoint() override;

    quint16 LocalPort() const override { return ChatPort; }
    bool Bind(quint16 port, const QString &localAddress) override;
    /// The system's reason for the last failed Bind, without the address.
    QString bindError() const override { return m_bindError; }

    void setRemoteHost(const QString &host) override { m_remoteHost = host; }
    QString RemoteHost() const override { return m_remoteHost; }
    void SendData(const QString &text) override;

    bool GetData(QString &text, qint64 byteCount) override;
    QString sourceAddress() const override { return m_lastSource; }

private:
    struct Datagram
    {
        QByteArray payload;
        QString source;
        bool handedOver = false;
    };

    void readPending();
    void scheduleDispatch();
    void dispatchOne();
    void enlargeReceiveBuffer();

    QUdpSocket m_socket;
    QString m_bindError;
    QString m_remoteHost;
    QString m_lastSource;
    QByteArray m_readBuffer;
    std::deque<Datagram> m_queue;
    qsizetype m_queuedBytes = 0;
    // The datagram whose DataArrival is being handled (the innermost one while handlers nest).
    Datagram *m_current = nullptr;
    bool m_dispatchScheduled = false;
};

} // namespace murmelo::net
