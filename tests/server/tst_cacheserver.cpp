// The real murmelo-cache process, spoken to over loopback. Clients bind 127.0.0.x so that the
// address they name is the one the server sees.

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <optional>
#include <signal.h>

namespace {

constexpr int WaitMs = 5000;

/// One running server; stopped at the end of its scope.
class Server
{
public:
    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(WaitMs);
        }
    }

    bool start(const QStringList &extraArgs = {})
    {
        m_process.start(MURMELO_CACHE_BIN, QStringList{"--listen", "127.0.0.1:0"} + extraArgs);
        if (!m_process.waitForStarted(WaitMs))
            return false;
        static const QRegularExpression listening("^listening on 127\\.0\\.0\\.1:(\\d+)$");
        QByteArray out;
        const QDeadlineTimer deadline(WaitMs);
        while (!out.contains('\n') && !deadline.hasExpired())
            if (m_process.waitForReadyRead(int(deadline.remainingTime())))
                out += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromLatin1(out.trimmed()));
        m_port = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return m_port != 0;
    }

    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }

    /// Every line the server wrote to stderr so far, waiting (bounded) until `expected` shows.
    QStringList log(const QString &expected = {})
    {
        const QDeadlineTimer deadline(WaitMs);
        for (;;) {
            m_log += QString::fromLatin1(m_process.readAllStandardError());
            QStringList lines = m_log.split('\n');
            lines.removeAll(QString());
            if (expected.isEmpty() || lines.contains(expected) || deadline.hasExpired())
                return lines;
            QTest::qWait(20);
        }
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

struct Reply
{
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

/// A client connection from a chosen loopback address.
class Client
{
public:
    bool connect(const char *from, quint16 port)
    {
        if (!m_socket.bind(QHostAddress(QString::fromLatin1(from)), 0))
            return false;
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(WaitMs);
    }

    /// Sends `raw` and reads one whole response (Content-Length framed); status 0 on failure.
    Reply exchange(const QByteArray &raw)
    {
        m_socket.write(raw);
        const QDeadlineTimer deadline(WaitMs);
        for (;;) {
            if (const auto reply = takeReply())
                return *reply;
            if (deadline.hasExpired())
                return {};
            const bool more = m_socket.waitForReadyRead(int(deadline.remainingTime()));
            m_buffer += m_socket.readAll();
            if (!more && m_socket.state() != QAbstractSocket::ConnectedState)
                return takeReply().value_or(Reply{});
        }
    }

    bool closedByServer()
    {
        return m_socket.state() == QAbstractSocket::UnconnectedState ||
               m_socket.waitForDisconnected(WaitMs);
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    std::optional<Reply> takeReply()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Reply reply;
        reply.head = m_buffer.left(end);
        const qsizetype length = reply.header("Content-Length").toLongLong();
        if (m_buffer.size() < end + 4 + length)
            return std::nullopt;
        reply.body = m_buffer.mid(end + 4, length);
        reply.status = reply.head.mid(9, 3).toInt();
        m_buffer.remove(0, end + 4 + length);
        return reply;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

QByteArray post(const QByteArray &body, const QByteArray &version = "HTTP/1.1",
                const QByteArray &extraHeaders = {})
{
    return "POST /brivet/brivet.php " + version +
           "\r\nHost: localhost\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" +
           extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One request on a fresh connection from `from`.
Reply ask(const char *from, quint16 port, const QByteArray &raw)
{
    Client client;
    if (!client.connect(from, port))
        return {};
    return client.exchange(raw);
}

} // namespace

class tst_CacheServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void modesOverTheWire();
    void refusalsOverTheWire_data();
    void refusalsOverTheWire();
    void keepAlive();
    void expiry();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void startupErrors();

private:
    Server m_server; // shared by the tests that leave its room as they found it
};

void tst_CacheServer::initTestCase()
{
    QVERIFY2(m_server.start(), "murmelo-cache did not report its port");
}

void tst_CacheServer::modesOverTheWire()
{
    const quint16 port = m_server.port();
    Reply r = ask("127.0.0.2", port, post("ip=127.0.0.2&mode=L"));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), "text/plain");
    QCOMPARE(r.body, "*|127.0.0.2|L|*");
    QCOMPARE(ask("127.0.0.3", port, post("mode=L&ip=127.0.0.3")).body, "*|127.0.0.2|127.0.0.3|L|*");
    QCOMPARE(ask("127.0.0.2", port, post("ip=127.0.0.2&mode=N")).body, "*|127.0.0.2|127.0.0.3|N|*");
    QCOMPARE(ask("127.0.0.2", port, post("ip=127.0.0.2&mode=X")).body, "*|127.0.0.3|X|*");
    QCOMPARE(ask("127.0.0.3", port, post("ip=127.0.0.3&mode=X")).body, "*|X|*");

    QCOMPARE(m_server.log("127.0.0.3 X"),
             (QStringList{"127.0.0.2 L", "127.0.0.3 L", "127.0.0.2 X", "127.0.0.3 X"}));
}

void tst_CacheServer::refusalsOverTheWire_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("foreign ip") << post("ip=10.1.2.3&mode=L") << 403;
    QTest::newRow("bad ip") << post("ip=127.0.0.02&mode=L") << 403;
    QTest::newRow("bad mode") << post("ip=127.0.0.2&mode=l") << 400;
    QTest::newRow("missing field") << post("ip=127.0.0.2") << 400;
    QTest::newRow("GET") << QByteArray("GET /brivet/brivet.php HTTP/1.1\r\nHost: x\r\n\r\n") << 405;
    QTest::newRow("wrong path")
        << QByteArray(post("ip=127.0.0.2&mode=L").replace("brivet.php", "index.html")) << 404;
    QTest::newRow("body over 1 KiB") << post("ip=127.0.0.2&mode=L&" + QByteArray(1100, 'a')) << 413;
    QTest::newRow("headers over 8 KiB")
        << post("ip=127.0.0.2&mode=L", "HTTP/1.1", "X-Pad: " + QByteArray(9000, 'a') + "\r\n")
        << 431;
    QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << 400;
}

void tst_CacheServer::refusalsOverTheWire()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    const Reply r = ask("127.0.0.2", m_server.port(), request);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Type"), "text/plain");
    QVERIFY(r.body.endsWith('\n'));
    QCOMPARE(r.body.count('\n'), 1);
    QVERIFY(!r.body.contains("*|"));
    if (status == 405)
        QCOMPARE(r.header("Allow"), "POST");
    // Nobody was registered by any of them.
    QCOMPARE(ask("127.0.0.4", m_server.port(), post("ip=127.0.0.4&mode=X")).body, "*|X|*");
}

void tst_CacheServer::keepAlive()
{
    const quint16 port = m_server.port();
    Client client;
    QVERIFY(client.connect("127.0.0.5", port));
    QCOMPARE(client.exchange(post("ip=127.0.0.5&mode=L")).body, "*|127.0.0.5|L|*");
    QVERIFY(client.isOpen());
    // A refusal keeps the connection too; it is no fault of the transport.
    QCOMPARE(client.exchange(post("ip=127.0.0.5&mode=q")).status, 400);
    QCOMPARE(client.exchange(post("ip=127.0.0.5&mode=X")).body, "*|X|*");
    QVERIFY(client.isOpen());

    // HTTP/1.0 is kept alive only when asked to.
    Client old;
    QVERIFY(old.connect("127.0.0.5", port));
    const Reply first =
        old.exchange(post("ip=127.0.0.5&mode=X", "HTTP/1.0", "Connection: keep-alive\r\n"));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.header("Connection").toLower(), "keep-alive");
    QCOMPARE(old.exchange(post("ip=127.0.0.5&mode=X", "HTTP/1.0")).status, 200);
    QVERIFY(old.closedByServer());

    Client closing;
    QVERIFY(closing.connect("127.0.0.5", port));
    QCOMPARE(
        closing.exchange(post("ip=127.0.0.5&mode=X", "HTTP/1.1", "Connection: close\r\n")).status,
        200);
    QVERIFY(closing.closedByServer());
}

void tst_CacheServer::expiry()
{
    Server server;
    QVERIFY(server.start({"--expire", "1"}));
    QCOMPARE(ask("127.0.0.2", server.port(), post("ip=127.0.0.2&mode=L")).body, "*|127.0.0.2|L|*");
    // The sweep forgets it within a second or two, with nobody asking.
    QCOMPARE(server.log("127.0.0.2 expired"), (QStringList{"127.0.0.2 L", "127.0.0.2 expired"}));
    QCOMPARE(ask("127.0.0.3", server.port(), post("ip=127.0.0.3&mode=N")).body, "*|127.0.0.3|N|*");
}

void tst_CacheServer::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_CacheServer::stopsOnSignal()
{
    QFETCH(int, signal);

    Server server;
    QVERIFY(server.start());
    // An idle kept-alive connection must not hold the stop up.
    Client idle;
    QVERIFY(idle.connect("127.0.0.2", server.port()));
    QCOMPARE(idle.exchange(post("ip=127.0.0.2&mode=L")).status, 200);

    QCOMPARE(::kill(pid_t(server.process().processId()), signal), 0);
    QVERIFY(server.process().waitForFinished(WaitMs));
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
}

void tst_CacheServer::startupErrors()
{
    // The port the shared server holds.
    QProcess busy;
    busy.start(MURMELO_CACHE_BIN,
               {"--listen", QStringLiteral("127.0.0.1:%1").arg(m_server.port())});
    QVERIFY(busy.waitForFinished(WaitMs));
    QVERIFY(busy.exitCode() != 0);
    QVERIFY(busy.readAllStandardError().contains("cannot listen on 127.0.0.1:"));

    for (const QStringList &args :
         {QStringList{"--expire", "0"}, QStringList{"--listen", "x"}, QStringList{"--bogus"}}) {
        QProcess bad;
        bad.start(MURMELO_CACHE_BIN, args);
        QVERIFY(bad.waitForFinished(WaitMs));
        QVERIFY2(bad.exitCode() != 0, qPrintable(args.join(' ')));
    }

    QProcess help;
    help.start(MURMELO_CACHE_BIN, {"--help"});
    QVERIFY(help.waitForFinished(WaitMs));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().startsWith("Usage: murmelo-cache"));
}

QTEST_GUILESS_MAIN(tst_CacheServer)
#include "tst_cacheserver.moc"
