// The real murmelo-cache process, spoken to over loopback. Clients bind 127.0.0.x so that the
// address they name is the one the server sees.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

    /// Starts the server on `listen`; `wrapper` runs it (e.g. prlimit with its arguments).
    bool start(const QStringList &extraArgs = {}, const QString &listen = "127.0.0.1:0",
               const QStringList &wrapper = {})
    {
        const QStringList args = QStringList{"--listen", listen} + extraArgs;
        if (wrapper.isEmpty())
            m_process.start(MURMELO_CACHE_BIN, args);
        else
            m_process.start(wrapper.first(),
                            wrapper.mid(1) + QStringList{MURMELO_CACHE_BIN} + args);
        if (!m_process.waitForStarted(WaitMs))
            return false;
        static const QRegularExpression listening("^listening on \\S+:(\\d+)$");
        QByteArray out;
        const QDeadlineTimer deadline(WaitMs);
        while (!out.contains('\n') && !deadline.hasExpired())
            if (m_process.waitForReadyRead(int(deadline.remainingTime())))
                out += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromLatin1(out.trimmed()));
        m_port = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return m_port != 0;
    }

    /// Starts the server with its standard error on the descriptor `writeEnd`, which is closed
    /// here once the server holds it.
    bool startWithStderrOn(int writeEnd)
    {
        m_process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 2); });
        const bool started = start();
        ::close(writeEnd);
        return started;
    }

    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }

    /// Resident memory of the server in KiB, from /proc; -1 when unreadable.
    qint64 residentKiB()
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
    }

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
    bool connect(const char *from, quint16 port, const char *to = "127.0.0.1")
    {
        if (!m_socket.bind(QHostAddress(QString::fromLatin1(from)), 0))
            return false;
        m_socket.connectToHost(QHostAddress(QString::fromLatin1(to)), port);
        return m_socket.waitForConnected(WaitMs);
    }

    /// Sends bytes without waiting for an answer.
    void send(const QByteArray &raw)
    {
        m_socket.write(raw);
        m_socket.waitForBytesWritten(WaitMs);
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

    bool closedByServer(int waitMs = WaitMs)
    {
        return m_socket.state() == QAbstractSocket::UnconnectedState ||
               m_socket.waitForDisconnected(waitMs);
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
Reply ask(const char *from, quint16 port, const QByteArray &raw, const char *to = "127.0.0.1")
{
    Client client;
    if (!client.connect(from, port, to))
        return {};
    return client.exchange(raw);
}

/// A refusal a user can act on: one line, one sentence, no frame.
bool isPlainSentence(const QByteArray &body)
{
    return body.size() > 2 && body.count('\n') == 1 && body.endsWith(".\n") &&
           body.indexOf(". ") < 0 && QChar::isUpper(uchar(body.front())) && !body.contains("*|");
}

/// A blocking socket from `from`, for an attacker that writes far more than it should.
class RawSocket
{
public:
    RawSocket(const char *from, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        const timeval timeout{5, 0}; // a server that stops reading ends the attack
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
               ::connect(m_fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0;
    }
    ~RawSocket() { ::close(m_fd); }
    bool ok() const { return m_ok; }

    /// Sends all of `data`; false once the server has closed or stopped reading.
    bool send(const QByteArray &data)
    {
        for (qsizetype sent = 0; sent < data.size();) {
            const ssize_t n =
                ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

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
    void boundedMemoryWhateverTheFraming_data();
    void boundedMemoryWhateverTheFraming();
    void idleConnectionsCannotLockOut();
    void perSourceCap();
    void answersFitWhatAClientReads();
    void unicastOnly_data();
    void unicastOnly();
    void ipv6LoopbackIsThisHost();
    void logNeverKillsOrStalls();

private:
    Server m_server;  // shared by the tests that leave its room as they found it
    Server m_foreign; // the same, with --allow-foreign-ip
};

void tst_CacheServer::initTestCase()
{
    QVERIFY2(m_server.start(), "murmelo-cache did not report its port");
    QVERIFY2(m_foreign.start({"--allow-foreign-ip"}), "murmelo-cache did not report its port");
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
    QTest::newRow("chunked")
        << QByteArray("POST /brivet/brivet.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                      "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "13\r\nip=127.0.0.2&mode=L\r\n0\r\n\r\n")
        << 411;
    QTest::newRow("markup in ip") << post("ip=%3Cb%3E127.0.0.2&mode=L") << 403;
    QTest::newRow("broadcast") << post("ip=255.255.255.255&mode=L") << 403;
}

void tst_CacheServer::refusalsOverTheWire()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    const Reply r = ask("127.0.0.2", m_server.port(), request);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Type"), "text/plain");
    QVERIFY2(isPlainSentence(r.body), r.body.constData());
    QVERIFY(!r.body.contains("<b>"));
    if (status == 405)
        QCOMPARE(r.header("Allow"), "POST");
    if (QByteArray(QTest::currentDataTag()) == "foreign ip") {
        // It names where the request came from and what to pick instead.
        QVERIFY2(r.body.contains("127.0.0.2") && r.body.contains("connect window"),
                 r.body.constData());
    }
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
         {QStringList{"--expire", "0"}, QStringList{"--listen", "x"}, QStringList{"--bogus"},
          QStringList{"--max-per-source", "0"}, QStringList{"--max-per-source"}}) {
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

void tst_CacheServer::boundedMemoryWhateverTheFraming_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("padding");

    const QByteArray chunked = "POST /brivet/brivet.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked"
                               "\r\n\r\n";
    QTest::newRow("chunk extension") << chunked + "13;ext=" << QByteArray(1 << 20, 'e');
    QTest::newRow("trailer") << chunked + "13\r\nip=127.0.0.6&mode=L\r\n0\r\nX-Trailer: "
                             << QByteArray(1 << 20, 't');
    QTest::newRow("endless header line")
        << QByteArray("POST /brivet/brivet.php HTTP/1.1\r\nX-Pad: ") << QByteArray(1 << 20, 'h');
    QTest::newRow("endless request line")
        << QByteArray("POST /brivet/brivet.php?") << QByteArray(1 << 20, 'q');
}

void tst_CacheServer::boundedMemoryWhateverTheFraming()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, padding);

    Server server;
    QVERIFY(server.start());
    QVERIFY(ask("127.0.0.7", server.port(), post("ip=127.0.0.7&mode=L")).status == 200);
    const qint64 before = server.residentKiB();
    QVERIFY(before > 0);

    RawSocket attacker("127.0.0.6", server.port());
    QVERIFY(attacker.ok());
    bool open = attacker.send(prefix);
    // 200 MiB, unless the server ends the connection first.
    for (int mib = 0; open && mib < 200; ++mib) {
        open = attacker.send(padding);
        if (mib == 4) {
            // Meanwhile everybody else is served.
            QCOMPARE(ask("127.0.0.7", server.port(), post("ip=127.0.0.7&mode=N")).body,
                     "*|127.0.0.7|N|*");
        }
    }
    const qint64 after = server.residentKiB();
    qInfo("resident memory grew by %lld KiB", after - before);
    QVERIFY2(after - before < 64 * 1024,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(after - before)));
    QCOMPARE(ask("127.0.0.8", server.port(), post("ip=127.0.0.8&mode=L")).body,
             "*|127.0.0.7|127.0.0.8|L|*");
    QCOMPARE(server.process().state(), QProcess::Running);
}

void tst_CacheServer::idleConnectionsCannotLockOut()
{
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    Server server;
    QVERIFY(server.start({}, "127.0.0.1:0", {prlimit, "--nofile=64:64"}));

    // One host holds far more idle connections than the server has descriptors.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 120; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QVERIFY(socket->bind(QHostAddress("127.0.0.5"), 0));
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket->waitForConnected(WaitMs));
        idle.push_back(std::move(socket));
    }
    QTest::qWait(200); // let the server take them all in

    // A log-in is answered at once. (A behaviour bound, generous for a loaded machine and a
    // sanitizer build: a locked-out client would wait for the 30 s idle time-out or forever.)
    QElapsedTimer timer;
    timer.start();
    const Reply r = ask("127.0.0.1", server.port(), post("ip=127.0.0.1&mode=L"));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(r.status, 200);
    qInfo("log-in answered in %lld ms", elapsed);
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed) + " ms"));
    QCOMPARE(server.process().state(), QProcess::Running);
}

void tst_CacheServer::perSourceCap()
{
    Server server;
    QVERIFY(server.start({"--max-per-source", "2"}));
    const quint16 port = server.port();

    // Two requests in progress from one host: its third connection has no room and is closed.
    Client busy1, busy2, third;
    QVERIFY(busy1.connect("127.0.0.5", port));
    busy1.send("POST /brivet/brivet.php HTTP/1.1\r\n");
    QVERIFY(busy2.connect("127.0.0.5", port));
    busy2.send("POST /brivet/brivet.php HTTP/1.1\r\n");
    QTest::qWait(300);
    QVERIFY(third.connect("127.0.0.5", port));
    QVERIFY(third.closedByServer());
    // Another host is served.
    QCOMPARE(ask("127.0.0.6", port, post("ip=127.0.0.6&mode=L")).status, 200);
    // The requests in progress are still open and are answered.
    QCOMPARE(busy1
                 .exchange("Content-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: 19\r\n\r\nip=127.0.0.5&mode=L")
                 .status,
             200);

    // A host at its cap with idle connections: the one waiting longest makes room.
    Client idle1, idle2, fresh;
    QVERIFY(idle1.connect("127.0.0.8", port));
    QTest::qWait(100);
    QVERIFY(idle2.connect("127.0.0.8", port));
    QTest::qWait(100);
    QVERIFY(fresh.connect("127.0.0.8", port));
    QCOMPARE(fresh.exchange(post("ip=127.0.0.8&mode=L")).status, 200);
    QVERIFY(idle1.closedByServer());
    QVERIFY(idle2.isOpen());
}

void tst_CacheServer::answersFitWhatAClientReads()
{
    // Long addresses, 16 characters with the bar, fill the answer soonest.
    Client client;
    QVERIFY(client.connect("127.0.0.2", m_foreign.port()));
    int registered = 0;
    Reply refused;
    for (int i = 0; i < 2500; ++i) {
        const QByteArray ip = "200.200." + QByteArray::number(100 + i / 100) + '.' +
                              QByteArray::number(100 + i % 100);
        const Reply r = client.exchange(post("ip=" + ip + "&mode=L"));
        if (r.status != 200) {
            refused = r;
            break;
        }
        QVERIFY2(r.body.size() <= 32000, qPrintable(QString::number(r.body.size())));
        ++registered;
    }
    QCOMPARE(refused.status, 503);
    QVERIFY2(isPlainSentence(refused.body), refused.body.constData());
    QCOMPARE(registered, (32000 - 5) / 16);
    // Those in the room are still served, and the answer still fits.
    const Reply again = client.exchange(post("ip=200.200.100.100&mode=N"));
    QCOMPARE(again.status, 200);
    QVERIFY(again.body.size() <= 32000);
    QVERIFY(again.body.endsWith("|N|*"));

    // Leave the shared server's room empty.
    for (int i = 0; i < registered; ++i) {
        const QByteArray ip = "200.200." + QByteArray::number(100 + i / 100) + '.' +
                              QByteArray::number(100 + i % 100);
        QCOMPARE(client.exchange(post("ip=" + ip + "&mode=X")).status, 200);
    }
}

void tst_CacheServer::unicastOnly_data()
{
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<bool>("unicast");
    QTest::addColumn<bool>("foreign"); // not this host's, so refused without the flag

    QTest::newRow("this network") << QByteArray("0.0.0.0") << false << true;
    QTest::newRow("in 0/8") << QByteArray("0.1.2.3") << false << true;
    QTest::newRow("multicast, first") << QByteArray("224.0.0.1") << false << true;
    QTest::newRow("multicast, last") << QByteArray("239.255.255.255") << false << true;
    QTest::newRow("reserved") << QByteArray("240.0.0.1") << false << true;
    QTest::newRow("limited broadcast") << QByteArray("255.255.255.255") << false << true;
    QTest::newRow("lowest unicast") << QByteArray("1.0.0.0") << true << true;
    QTest::newRow("highest unicast") << QByteArray("223.255.255.255") << true << true;
    QTest::newRow("lan") << QByteArray("192.168.1.20") << true << true;
    QTest::newRow("loopback") << QByteArray("127.0.0.9") << true << false;
}

void tst_CacheServer::unicastOnly()
{
    QFETCH(QByteArray, ip);
    QFETCH(bool, unicast);
    QFETCH(bool, foreign);

    for (Server *server : {&m_server, &m_foreign}) {
        const bool allowForeign = server == &m_foreign;
        const Reply r = ask("127.0.0.2", server->port(), post("ip=" + ip + "&mode=L"));
        const bool accepted = unicast && (allowForeign || !foreign);
        QVERIFY2(r.status == (accepted ? 200 : 403), r.body.constData());
        if (accepted) {
            QCOMPARE(r.body, "*|" + ip + "|L|*");
            QCOMPARE(ask("127.0.0.2", server->port(), post("ip=" + ip + "&mode=X")).body, "*|X|*");
        } else {
            QVERIFY2(isPlainSentence(r.body), r.body.constData());
            // The reason is the address itself whenever it names no single host.
            QCOMPARE(r.body.contains("names no single host"), !unicast);
        }
    }
}

void tst_CacheServer::ipv6LoopbackIsThisHost()
{
    Server v6;
    QVERIFY(v6.start({}, "[::1]:0"));
    // From ::1 as from 127.0.0.1: any loopback address, and nothing else.
    QCOMPARE(ask("::1", v6.port(), post("ip=127.0.0.1&mode=L"), "::1").body, "*|127.0.0.1|L|*");
    QCOMPARE(ask("::1", v6.port(), post("ip=127.0.0.9&mode=L"), "::1").body,
             "*|127.0.0.1|127.0.0.9|L|*");
    Reply r = ask("::1", v6.port(), post("ip=192.168.77.1&mode=L"), "::1");
    QCOMPARE(r.status, 403);
    QVERIFY2(isPlainSentence(r.body), r.body.constData());

    // On a dual-stack socket an IPv4 client arrives v4-mapped and counts as its IPv4 address.
    Server dual;
    QVERIFY(dual.start({}, "[::]:0"));
    QCOMPARE(ask("127.0.0.2", dual.port(), post("ip=127.0.0.2&mode=L")).body, "*|127.0.0.2|L|*");
    r = ask("127.0.0.2", dual.port(), post("ip=192.168.77.1&mode=L"));
    QCOMPARE(r.status, 403);
    QVERIFY2(r.body.contains("(127.0.0.2)") && !r.body.contains("::"), r.body.constData());
}

void tst_CacheServer::logNeverKillsOrStalls()
{
    // Standard error on a pipe whose reader has gone.
    {
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        Server server;
        QVERIFY(server.startWithStderrOn(fds[1]));
        for (const char *ip : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
            QCOMPARE(ask(ip, server.port(), post(QByteArray("ip=") + ip + "&mode=L")).status, 200);
        QCOMPARE(server.process().state(), QProcess::Running);
    }

    // Standard error on a pipe that nobody reads: it fills up, the server goes on, and the lines
    // lost are counted once the pipe takes lines again.
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    Server server;
    QVERIFY(server.startWithStderrOn(fds[1]));
    Client client;
    QVERIFY(client.connect("127.0.0.1", server.port()));
    for (int i = 0; i < 500; ++i) {
        const QByteArray ip =
            "127.0." + QByteArray::number(10 + i / 200) + '.' + QByteArray::number(10 + i % 200);
        QCOMPARE(client.exchange(post("ip=" + ip + "&mode=L")).status, 200);
    }
    QByteArray log;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        log.append(chunk, n);
    QVERIFY(log.startsWith("127.0.10.10 L\n"));
    QVERIFY(!log.contains("dropped"));
    QCOMPARE(client.exchange(post("ip=127.0.20.1&mode=L")).status, 200);
    QByteArray last;
    const QDeadlineTimer deadline(WaitMs);
    while (!last.contains("127.0.20.1 L\n") && !deadline.hasExpired()) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n > 0)
            last.append(chunk, n);
        else
            QTest::qWait(10);
    }
    ::close(fds[0]);
    const QRegularExpression report(
        "^murmelo-cache: (\\d+) log lines dropped[^\\n]*\\n127\\.0\\.20\\.1 L\\n$");
    const auto match = report.match(QString::fromLatin1(last));
    QVERIFY2(match.hasMatch(), last.constData());
    // Every line is either in the log or counted.
    QCOMPARE(log.count('\n') + match.captured(1).toInt(), 500);
}

QTEST_GUILESS_MAIN(tst_CacheServer)
#include "tst_cacheserver.moc"
