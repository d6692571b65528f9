// A connection's bytes through the socket-free Session: whatever the reads cut, the same
// requests are answered with the same statuses, and a refusal ends the connection.
#include "handler.h"
#include "room.h"
#include "session.h"
#include "sessionreads.h"

#include <QTest>

#include <algorithm>
#include <string>

using namespace murmelo::cache;

namespace {

std::string post(const std::string &body, const std::string &extraHeaders = {},
                 const std::string &version = "HTTP/1.1")
{
    return "POST /brivet/brivet.php " + version +
           "\r\nHost: cache\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Outcome
{
    QList<int> statuses;
    bool closedBeforeEnd = false; // the session ended the connection itself
};

// Feeds `input` in reads that end at `cuts` (and the end), then the end of input.
Outcome run(const std::string &input, QList<qsizetype> cuts)
{
    Room room;
    Handler handler(room, {});
    Session session(handler, parseIpv4("127.0.0.2"));
    Outcome outcome;
    bool closed = false;
    auto drive = [&] {
        for (;;) {
            // A fixed time point and date string keep the answers independent of the clock.
            const Session::Step step = session.next(Clock::time_point{}, "today");
            // After every step, the session must hold no more than MaxBufferedBytes, however the
            // input was cut. qFatal aborts the whole test run.
            if (session.buffered() > MaxBufferedBytes)
                qFatal("buffered %zu bytes", session.buffered());
            if (step.kind == Session::Step::Kind::NeedInput)
                return;
            // A Close step ends the connection without an answer and leaves closedBeforeEnd false,
            // as when the input simply ends after complete requests.
            if (step.kind == Session::Step::Kind::Close) {
                closed = true;
                return;
            }
            outcome.statuses << int(step.status);
            // An answer flagged close ends the connection right after that answer. Only this path
            // sets closedBeforeEnd.
            if (step.close) {
                closed = true;
                outcome.closedBeforeEnd = true;
                return;
            }
        }
    };
    // feedInReads stops reading once closed is set, so bytes after a closing answer are never fed.
    // That is why the login behind the chunked request gets no second status.
    feedInReads(session, input, cuts, drive, closed);
    return outcome;
}

} // namespace

class tst_CacheSession : public QObject
{
    Q_OBJECT
private slots:
    void anyCutGivesTheSameAnswers_data();
    void anyCutGivesTheSameAnswers();
};

void tst_CacheSession::anyCutGivesTheSameAnswers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("closedBeforeEnd");

    auto row = [](const char *name, const std::string &input, QList<int> statuses, bool closes) {
        QTest::newRow(name) << QByteArray::fromStdString(input) << statuses << closes;
    };
    const std::string login = post("ip=127.0.0.2&mode=L");
    const std::string chunked = "POST /brivet/brivet.php HTTP/1.1\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nTransfer-Encoding: "
                                "chunked\r\n\r\n";

    row("one request", login, {200}, false);
    row("pipelined", login + post("ip=127.0.0.2&mode=N") + post("ip=127.0.0.2&mode=X"),
        {200, 200, 200}, false);
    // mode Q gets 400 and the connection stays open; the HTTP/1.0 request gets 200 and closes; the
    // final login is never answered.
    row("refusal of the handler keeps the connection",
        post("ip=127.0.0.2&mode=Q") + post("ip=127.0.0.9&mode=L", "", "HTTP/1.0") + login,
        {400, 200}, true);
    row("Connection: close", post("ip=127.0.0.2&mode=L", "Connection: close\r\n") + login, {200},
        true);
    // The 40-byte tail is an unfinished request, so it gets no answer, and the end of input closes
    // without closedBeforeEnd.
    row("cut off inside a request", login + login.substr(0, 40), {200}, false);
    row("chunked", chunked + "13\r\nip=127.0.0.2&mode=L\r\n0\r\n\r\n" + login, {411}, true);
    row("long chunk extension", chunked + "13;x=" + std::string(20000, 'x'), {411}, true);
    row("headers over 8 KiB",
        post("ip=127.0.0.2&mode=L", "X-Pad: " + std::string(9000, 'p') + "\r\n"), {431}, true);
    row("body over 1 KiB", post(std::string(1025, '&')), {413}, true);
    row("not HTTP", "HELLO THERE\r\n\r\n" + login, {400}, true);
}

void tst_CacheSession::anyCutGivesTheSameAnswers()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, closedBeforeEnd);

    const std::string bytes = input.toStdString();
    // Keeps single-cut runs near 400 per row. A 1000-byte input gives step 2 and cuts 0, 2, …,
    // 1000, while inputs under 800 bytes try every offset.
    const qsizetype step = std::max<qsizetype>(1, input.size() / 400);
    for (qsizetype cut = 0; cut <= input.size(); cut += step) {
        const Outcome outcome = run(bytes, {cut});
        QVERIFY2(outcome.statuses == statuses && outcome.closedBeforeEnd == closedBeforeEnd,
                 qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    // One byte per read.
    QList<qsizetype> everyByte;
    // Makes each of the first bytes, up to 3000, its own read; the rest of a longer input arrives
    // in reads limited by the read space.
    for (qsizetype i = 1; i < std::min<qsizetype>(input.size(), 3000); ++i)
        everyByte << i;
    const Outcome outcome = run(bytes, everyByte);
    QCOMPARE(outcome.statuses, statuses);
    QCOMPARE(outcome.closedBeforeEnd, closedBeforeEnd);
}

QTEST_GUILESS_MAIN(tst_CacheSession)
#include "tst_cachesession.moc"
