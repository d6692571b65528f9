/*
 * Drives QtHttpClient against CannedHttpServer, a loopback server that plays one scripted
 * behaviour per request, and checks the sequence of StateChanged reports. A complete exchange
 * reports icRequesting, icRequestSent, icReceivingResponse, icResponseReceived and
 * icResponseCompleted. A failed exchange ends in icError, with a description in ResponseInfo. The
 * spy records each report, statesOf turns the recording into a list of states, and settle() lets
 * queued events run so a test can also show that nothing is reported late. Time-outs, deadlines,
 * cancelling, replacing a running request and retrying from inside an icError handler are each
 * covered.
 */
#include "qthttpclient.h"

#include "cannedhttpserver.h"

#include <QHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace murmelo::net;
using namespace murmelo::testing;
using namespace std::chrono_literals;

namespace {

// Takes the state argument of each StateChanged the spy recorded, in order, so whole sequences can
// be compared as lists.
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
    // Statuses other than 200 still complete normally: the test expects the response to be
    // reported and the body passed on, not an error.
    QTest::newRow("not found") << QByteArray("404 Not Found") << QByteArray("no such script\n");
    QTest::newRow("refused request") << QByteArray("400 Bad Request") << QByteArray("bad mode\n");
    QTest::newRow("server error") << QByteArray("500 Internal Server Error") << QByteArray("oops");
    QTest::newRow("empty body") << QByteArray("200 OK") << QByteArray();
    // 100000 bytes is more than one 32000-character chunk; only the first chunk is compared.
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
    // The expected chunk is the body's first 32000 bytes read as Latin-1, with 0x80 replaced by
    // the euro sign. Of the bytes these rows use, 0x80 is the only one where the code page differs
    // from Latin-1.
    QCOMPARE(client.GetChunk(32000),
             QString::fromLatin1(body.left(32000)).replace(QChar(0x80), QChar(0x20AC)));

    QCOMPARE(server.seen.size(), 1);
    const SeenRequest &seen = server.seen.first();
    QCOMPARE(seen.method, QByteArray("POST"));
    // The server must see the request as it was given: method, the path ScriptPath, the form
    // content type looked up by its lower-case header name, and the body unchanged.
    QCOMPARE(seen.path, ScriptPath.toLatin1());
    QCOMPARE(seen.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(seen.body, QByteArray("ip=127.0.0.2&mode=L"));
    settle();
    // After settling there are still exactly five reports, so nothing is repeated after
    // icResponseCompleted.
    QCOMPARE(spy.size(), 5);
}

void TestQtHttpClient::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");

    // %1 is a loopback port that was just closed.
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:%1/brivet/brivet.php") << QStringLiteral("refused");
    // With no URL the expected reason is empty, which any description contains, so this row checks
    // only the report sequence and that a description is there.
    QTest::newRow("no URL set") << QString() << QString();
    QTest::newRow("unknown scheme")
        << QStringLiteral("gopher://127.0.0.1:%1/brivet/brivet.php") << QStringLiteral("gopher");
}

void TestQtHttpClient::failures()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    // Listening on port 0 takes a free port, and the server is destroyed at the end of this block,
    // so nothing listens on that port when the client connects.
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
    // The request fails before anything is sent, so icError follows icRequesting directly, with no
    // icRequestSent.
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icError}));
    const QString info = client.ResponseInfo();
    QVERIFY2(info.contains(reason, Qt::CaseInsensitive), qPrintable(info));
    // The description must be longer than the URL plus five characters, so the URL alone does not
    // pass.
    QVERIFY2(info.size() > url.size() + 5, qPrintable(info));
    qInfo("%s", qPrintable(info));
    // A failed request leaves no body to read.
    QCOMPARE(client.GetChunk(32000), QString());
}

void TestQtHttpClient::answerCutShortFails()
{
    CannedHttpServer server({Behaviour::cutShort("*|127.0.0.2|")});
    QtHttpClient client(server.url());
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icError), 10000);
    // A body that ends before it is complete must fail and never be reported as completed with the
    // part that arrived.
    QVERIFY(!statesOf(spy).contains(icResponseCompleted));
    QVERIFY(!client.ResponseInfo().isEmpty());
    qInfo("%s", qPrintable(client.ResponseInfo()));
}

void TestQtHttpClient::noAnswerTimesOut()
{
    CannedHttpServer server({Behaviour::silent()});
    QtHttpClient client(server.url());
    // The silent server never answers, so the 300 ms time-out fires after icRequestSent, and
    // icReceivingResponse is never reported.
    client.setTimeout(300ms);
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icError), 10000);
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icRequestSent, icError}));
    // The 0.3 in the message is the 300 ms time-out written in seconds.
    QCOMPARE(client.ResponseInfo(),
             QStringLiteral("No answer from %1 within 0.3 seconds").arg(server.url()));
    settle();
    // Three reports after settling: the time-out reports once and does not fire again.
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
    // The time-out of four trickle intervals is never reached while bytes keep coming. The 1200 ms
    // deadline limits the whole answer, and only the 1000-byte row is expected to overrun it.
    client.setTimeout(TrickleInterval * 4);
    client.setDeadline(1200ms);
    QSignalSpy spy(&client, &HttpClient::StateChanged);
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=X"), FormHeader);
    const int last = fails ? icError : icResponseCompleted;
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(last), 10000);
    QTest::qWait(1500); // past the deadline: nothing more is reported
    if (fails) {
        // The deadline passes after bytes have started to arrive, so icReceivingResponse comes
        // before icError.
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
    // Cancel stops any further report, including an icError from the 300 ms time-out.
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
    // The silent first behaviour holds the first request, and the second Execute replaces it; the
    // server answers the second request with its second behaviour.
    QTRY_COMPARE_WITH_TIMEOUT(server.seen.size(), 1, 10000);
    // Clearing drops the reports of the first request, so the list below belongs to the second
    // request alone.
    spy.clear();
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=L"), FormHeader);
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icResponseCompleted), 10000);
    settle();
    QCOMPARE(statesOf(spy), QList<int>({icRequesting, icRequestSent, icReceivingResponse,
                                        icResponseReceived, icResponseCompleted}));
    QCOMPARE(client.GetChunk(32000), QStringLiteral("*|N|*"));
    QCOMPARE(server.seen.size(), 2);
    // The second request seen carries mode=L, showing the answer belongs to the replacing request.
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
    // On icError the handler cancels and executes again from inside the report. On completion it
    // reads the chunk there, before any later report could replace the response.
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
    // The first request times out against the silent server and reports icError once. The retry
    // meets the answer behaviour and runs through all five completion states.
    QCOMPARE(states, QList<int>({icRequesting, icRequestSent, icError, icRequesting, icRequestSent,
                                 icReceivingResponse, icResponseReceived, icResponseCompleted}));
    QCOMPARE(chunk, QStringLiteral("*|L|*"));
}

QTEST_GUILESS_MAIN(TestQtHttpClient)
#include "tst_qthttpclient.moc"
