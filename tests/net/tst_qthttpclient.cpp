#include "qthttpclient.h"

#include <QHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace murmelo::net;
using namespace std::chrono_literals;

namespace {

const QString FormHeader = QStringLiteral("Content-Type: application/x-www-form-urlencoded");
const QString ScriptPath = QStringLiteral("/brivet/brivet.php");
constexpr auto TrickleInterval = 100ms;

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

QList<int> statesOf(const QSignalSpy &spy)
{
    QList<int> states;
    for (const QList<QVariant> &args : spy)
        states.append(args.at(0).toInt());
    return states;
}

// Lets the event loop run for a while, so that anything still queued would be reported.
void settle()
{
    QTest::qWait(500);
}

} // namespace

class TestQtHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void completeResponse_data();
    void completeResponse();
    void failures_data();
    void failures();
    void answerCutShortFails();
    void noAnswerTimesOut();
    void tricklingAnswerMeetsTheDeadline_data();
    void tricklingAnswerMeetsTheDeadline();
    void cancel_data();
    void cancel();
    void newRequestReplacesRunningOne();
    void retryFromErrorHandler();
};

void TestQtHttpClient::completeResponse_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("success") << QByteArray("200 OK") << QByteArray("*|127.0.0.2|L|*");
    QTest::newRow("upper-half bytes") << QByteArray("200 OK") << QByteArray("caf\xE9 \x80\x01");
    QTest::newRow("not found") << QByteArray("404 Not Found") << QByteArray("no such script\n");
    QTest::newRow("refused request") << QByteArray("400 Bad Request") << QByteArray("bad mode\n");
    QTest::newRow("server error") << QByteArray("500 Internal Server Error") << QByteArray("oops");
    QTest::newRow("empty body") << QByteArray("200 OK") << QByteArray();
    QTest::newRow("longer than one chunk") << QByteArray("200 OK") << QByteArray(100000, 'z');
}

void TestQtHttpClient::completeResponse()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    CannedHttpServer server({Behaviour::answer(status, body)});
    QtHttpClient client(server.url());
    QCOMPARE(client.URL(), server.url());
    QSignalSpy spy(&client, &HttpClient::StateChanged);

    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=L"), FormHeader);
    QVERIFY(spy.isEmpty()); // reports come from the event loop only
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icResponseCompleted), 10000);
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icRequestSent, icReceivingResponse,
                                        icResponseReceived, icResponseCompleted}));
    QCOMPARE(client.GetChunk(32000),
             QString::fromLatin1(body.left(32000)).replace(QChar(0x80), QChar(0x20AC)));

    QCOMPARE(server.seen.size(), 1);
    const SeenRequest &seen = server.seen.first();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.path, ScriptPath.toLatin1());
    QCOMPARE(seen.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(seen.body, QByteArray("ip=127.0.0.2&mode=L"));
    settle();
    QCOMPARE(spy.size(), 5);
}

void TestQtHttpClient::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");

    // %1 is a loopback port that was just closed.
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:%1/brivet/brivet.php") << QStringLiteral("refused");
    QTest::newRow("no URL set") << QString() << QString();
    QTest::newRow("unknown scheme")
        << QStringLiteral("gopher://127.0.0.1:%1/brivet/brivet.php") << QStringLiteral("gopher");
}

void TestQtHttpClient::failures()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    if (url.contains(QLatin1String("%1"))) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        url = url.arg(closed.serverPort());
    }

    QtHttpClient client(url);
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
    QVERIFY(spy.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icError), 10000);
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icError}));
    const QString info = client.ResponseInfo();
    QVERIFY2(info.contains(reason, Qt::CaseInsensitive), qPrintable(info));
    QVERIFY2(info.size() > url.size() + 5, qPrintable(info));
    qInfo("%s", qPrintable(info));
    QCOMPARE(client.GetChunk(32000), QString());
}

void TestQtHttpClient::answerCutShortFails()
{
    CannedHttpServer server({Behaviour::cutShort("*|127.0.0.2|")});
    QtHttpClient client(server.url());
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icError), 10000);
    QVERIFY(!statesOf(spy).contains(icResponseCompleted));
    QVERIFY(!client.ResponseInfo().isEmpty());
    qInfo("%s", qPrintable(client.ResponseInfo()));
}

void TestQtHttpClient::noAnswerTimesOut()
{
    CannedHttpServer server({Behaviour::silent()});
    QtHttpClient client(server.url());
    client.setTimeout(300ms);
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icError), 10000);
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icRequestSent, icError}));
    QCOMPARE(client.ResponseInfo(),
             QStringLiteral("No answer from %1 within 0.3 seconds").arg(server.url()));
    settle();
    QCOMPARE(spy.size(), 3);
}

void TestQtHttpClient::tricklingAnswerMeetsTheDeadline_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<bool>("fails");

    // Every byte comes well within the time-out; only the whole takes too long.
    QTest::newRow("longer than the deadline") << 1000 << true;
    QTest::newRow("done before the deadline") << 4 << false;
}

void TestQtHttpClient::tricklingAnswerMeetsTheDeadline()
{
    QFETCH(int, bodyBytes);
    QFETCH(bool, fails);
    CannedHttpServer server({Behaviour::trickle(QByteArray(bodyBytes, 'x'))});
    QtHttpClient client(server.url());
    client.setTimeout(TrickleInterval * 4);
    client.setDeadline(1200ms);
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=X"), FormHeader);
    const int last = fails ? icError : icResponseCompleted;
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(last), 10000);
    QTest::qWait(1500); // past the deadline: nothing more is reported
    if (fails) {
        QCOMPARE(statesOf(spy),
                 QList<int>({icRequesting, icRequestSent, icReceivingResponse, icError}));
        QCOMPARE(client.ResponseInfo(),
                 QStringLiteral("The answer from %1 was not complete within 1.2 seconds")
                     .arg(server.url()));
    } else {
        QCOMPARE(statesOf(spy), QList<int>({icRequesting, icRequestSent, icReceivingResponse,
                                            icResponseReceived, icResponseCompleted}));
        QCOMPARE(client.GetChunk(32000), QString(bodyBytes, QLatin1Char('x')));
    }
}

void TestQtHttpClient::cancel_data()
{
    QTest::addColumn<bool>("waitForServer");
    QTest::newRow("before the first report") << false;
    QTest::newRow("while the server holds the request") << true;
}

void TestQtHttpClient::cancel()
{
    QFETCH(bool, waitForServer);
    CannedHttpServer server({Behaviour::silent()});
    QtHttpClient client(server.url());
    client.setTimeout(300ms); // would fire during settle() if the cancel left a timer behind
    QSignalSpy spy(&client, &HttpClient::StateChanged);

    client.Cancel(); // nothing under way: harmless
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=X"), FormHeader);
    if (waitForServer)
        QTRY_COMPARE_WITH_TIMEOUT(server.seen.size(), 1, 10000);
    const auto reportedBefore = spy.size();
    client.Cancel();
    settle();
    QCOMPARE(spy.size(), reportedBefore);
    QVERIFY(!statesOf(spy).contains(icError));
    if (!waitForServer)
        QCOMPARE(reportedBefore, 0);
}

void TestQtHttpClient::newRequestReplacesRunningOne()
{
    CannedHttpServer server({Behaviour::silent(), Behaviour::answer("200 OK", "*|N|*")});
    QtHttpClient client(server.url());
    client.setTimeout(300ms);
    QSignalSpy spy(&client, &HttpClient::StateChanged);

    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
    QTRY_COMPARE_WITH_TIMEOUT(server.seen.size(), 1, 10000);
    spy.clear();
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=L"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icResponseCompleted), 10000);
    settle();
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icRequestSent, icReceivingResponse,
                                        icResponseReceived, icResponseCompleted}));
    QCOMPARE(client.GetChunk(32000), QStringLiteral("*|N|*"));
    QCOMPARE(server.seen.size(), 2);
    QCOMPARE(server.seen[1].body, QByteArray("ip=127.0.0.2&mode=L"));
}

void TestQtHttpClient::retryFromErrorHandler()
{
    // As the cache client does: a failed request is sent again from inside the failure's report.
    CannedHttpServer server({Behaviour::silent(), Behaviour::answer("200 OK", "*|L|*")});
    QtHttpClient client(server.url());
    client.setTimeout(300ms);
    QList<int> states;
    QString chunk;
    connect(&client, &HttpClient::StateChanged, this, [&](int state) {
        states.append(state);
        if (state == icError) {
            client.Cancel();
            client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=L"),
                           FormHeader);
        } else if (state == icResponseCompleted) {
            chunk = client.GetChunk(32000);
        }
    });
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=L"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(states.contains(icResponseCompleted), 10000);
    settle();
    QCOMPARE(states, QList<int>({icRequesting, icRequestSent, icError, icRequesting, icRequestSent,
                                 icReceivingResponse, icResponseReceived, icResponseCompleted}));
    QCOMPARE(chunk, QStringLiteral("*|L|*"));
}

QTEST_GUILESS_MAIN(TestQtHttpClient)
#include "tst_qthttpclient.moc"
