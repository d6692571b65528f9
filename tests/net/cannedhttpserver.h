#pragma once

// A loopback HTTP server for the tests of the HTTP client: one canned behaviour per request.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace murmelo::testing {

using namespace std::chrono_literals;

inline const QString FormHeader = QStringLiteral("Content-Type: application/x-www-form-urlencoded");
inline const QString ScriptPath = QStringLiteral("/brivet/brivet.php");
inline constexpr auto TrickleInterval = 100ms;

struct Behaviour
{
    enum Kind { Answer, Silent, CutShort, Trickle } kind = Answer;
    QByteArray status = "200 OK";
    QByteArray body;

    static Behaviour answer(QByteArray status, QByteArray body)
    {
        return {Answer, std::move(status), std::move(body)};
    }
    static Behaviour silent() { return {Silent, {}, {}}; }
    static Behaviour cutShort(QByteArray body) { return {CutShort, "200 OK", std::move(body)}; }
    // The head at once, then the body one byte every TrickleInterval.
    static Behaviour trickle(QByteArray body) { return {Trickle, "200 OK", std::move(body)}; }
};

struct SeenRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A one-request-per-connection HTTP server on loopback that plays one canned behaviour per request
// (the last one again when the list runs out) and records what it was sent.
class CannedHttpServer : public QObject
{
public:
    explicit CannedHttpServer(QList<Behaviour> behaviours) : m_behaviours(std::move(behaviours))
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        });
    }

    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(ScriptPath);
    }

    QList<SeenRequest> seen;

private:
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const auto headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        SeenRequest request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.clear();
        seen.append(request);

        const Behaviour behaviour = m_behaviours.value(seen.size() - 1, m_behaviours.last());
        if (behaviour.kind == Behaviour::Silent)
            return;
        const qsizetype announced =
            behaviour.body.size() + (behaviour.kind == Behaviour::CutShort ? 100 : 0);
        const QByteArray head =
            "HTTP/1.1 " + behaviour.status +
            "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(announced) + "\r\n\r\n";
        if (behaviour.kind != Behaviour::Trickle) {
            socket->write(head + behaviour.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head);
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket,
                [socket, timer, body = behaviour.body, sent = qsizetype(0)]() mutable {
                    if (socket->state() != QAbstractSocket::ConnectedState) {
                        timer->stop();
                        return;
                    }
                    socket->write(body.mid(sent++, 1));
                    if (sent >= body.size()) {
                        timer->stop();
                        socket->disconnectFromHost();
                    }
                });
        timer->start(TrickleInterval);
    }

    QTcpServer m_server;
    QList<Behaviour> m_behaviours;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace murmelo::testing
