// One table of what the IP-cache client relies on from the HTTP client, run against the real
// client and a loopback server, and against the fake that the chat tests drive, so the fake
// cannot drift from the real one.
#include "cannedhttpserver.h"
#include "codepage1252.h"
#include "fakehttpclient.h"
#include "qthttpclient.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace murmelo;
using namespace murmelo::net;
using namespace murmelo::testing;

namespace {

// A client of one kind, and a server that plays `script` (one behaviour per request): the loopback
// server by itself, or, for the fake, the test through serve().
class Rig
{
public:
    virtual ~Rig() = default;
    virtual HttpClient &client() = 0;
    /// Plays the script's behaviours against the requests under way (the loopback server needs
    /// no help).
    virtual void serve() {}
    /// Whether the server holds the first request.
    virtual bool requestArrived() const = 0;
};

class RealRig : public Rig
{
public:
    explicit RealRig(const QList<Behaviour> &script) : m_server(script), m_client(m_server.url()) {}
    HttpClient &client() override { return m_client; }
    bool requestArrived() const override { return !m_server.seen.isEmpty(); }

private:
    CannedHttpServer m_server;
    QtHttpClient m_client;
};

class FakeRig : public Rig
{
public:
    explicit FakeRig(const QList<Behaviour> &script) : m_script(script) {}
    HttpClient &client() override { return m_client; }
    bool requestArrived() const override { return !m_client.requests.isEmpty(); }
    void serve() override
    {
        // Request n meets the script's behaviour n (the last one again when it runs out), as
        // the loopback server plays it.
        while (m_client.underWay()) {
            const Behaviour behaviour =
                m_script.value(m_client.requests.size() - 1, m_script.last());
            if (behaviour.kind == Behaviour::Silent)
                return; // held: the request stays under way
            if (behaviour.kind == Behaviour::Answer)
                m_client.answer(fromWire(behaviour.body));
            else
                m_client.fail(QStringLiteral("The answer was cut short"));
        }
    }

private:
    QList<Behaviour> m_script;
    FakeHttpClient m_client;
};

std::unique_ptr<Rig> makeRig(const QString &kind, const QList<Behaviour> &script)
{
    if (kind == QLatin1String("real"))
        return std::make_unique<RealRig>(script);
    return std::make_unique<FakeRig>(script);
}

QList<int> statesOf(const QSignalSpy &spy)
{
    QList<int> states;
    for (const QList<QVariant> &args : spy)
        states.append(args.at(0).toInt());
    return states;
}

const QList<int> Completed = {icRequesting, icRequestSent, icReceivingResponse, icResponseReceived,
                              icResponseCompleted};

void execute(HttpClient &client)
{
    client.Execute(QStringLiteral("POST"), QStringLiteral("ip=127.0.0.2&mode=N"), FormHeader);
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"real", "fake"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

} // namespace

class TestHttpClientContract : public QObject
{
    Q_OBJECT
private slots:
    void answer_data();
    void answer();
    void failure_data() { addKinds(); }
    void failure();
    void cancelBeforeAnyReport_data() { addKinds(); }
    void cancelBeforeAnyReport();
    void cancelWhileHeld_data() { addKinds(); }
    void cancelWhileHeld();
    void newRequestReplacesRunningOne_data() { addKinds(); }
    void newRequestReplacesRunningOne();
    void retryFromFailureReport_data() { addKinds(); }
    void retryFromFailureReport();
};

void TestHttpClientContract::answer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    for (const char *kind : {"real", "fake"}) {
        QTest::addRow("%s: room", kind)
            << QString::fromLatin1(kind) << QByteArray("*|127.0.0.2|L|*");
        QTest::addRow("%s: code page", kind)
            << QString::fromLatin1(kind) << QByteArray("caf\xE9 \x80\x81\x01");
        QTest::addRow("%s: empty", kind) << QString::fromLatin1(kind) << QByteArray();
        QTest::addRow("%s: two chunks", kind)
            << QString::fromLatin1(kind) << QByteArray(40000, 'z');
    }
}

void TestHttpClientContract::answer()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    auto rig = makeRig(kind, {Behaviour::answer("200 OK", body)});
    QSignalSpy spy(&rig->client(), &HttpClient::StateChanged);
    execute(rig->client());
    QVERIFY(spy.isEmpty()); // reports come from the event loop only
    rig->serve();
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icResponseCompleted), 10000);
    QCOMPARE(statesOf(spy), Completed);
    // The body is read in pieces, each taking up where the last one ended.
    const QString text = fromWire(body);
    QCOMPARE(rig->client().GetChunk(32000), text.left(32000));
    QCOMPARE(rig->client().GetChunk(32000), text.mid(32000));
    QCOMPARE(rig->client().GetChunk(32000), QString());
    QTest::qWait(200);
    QCOMPARE(spy.size(), Completed.size());
}

void TestHttpClientContract::failure()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind, {Behaviour::cutShort("*|")});
    QSignalSpy spy(&rig->client(), &HttpClient::StateChanged);
    execute(rig->client());
    QVERIFY(spy.isEmpty());
    rig->serve();
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icError), 10000);
    QCOMPARE(statesOf(spy).last(), int(icError));
    QVERIFY(!statesOf(spy).contains(icResponseCompleted));
    QVERIFY(!rig->client().ResponseInfo().isEmpty());
    QTest::qWait(200);
    QCOMPARE(statesOf(spy).count(icError), 1);
    QCOMPARE(statesOf(spy).last(), int(icError));
}

void TestHttpClientContract::cancelBeforeAnyReport()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind, {Behaviour::answer("200 OK", "*|N|*")});
    QSignalSpy spy(&rig->client(), &HttpClient::StateChanged);
    rig->client().Cancel(); // nothing under way: harmless
    execute(rig->client());
    rig->client().Cancel();
    QVERIFY(spy.isEmpty());
    rig->serve();
    QTest::qWait(300);
    QVERIFY(spy.isEmpty());
}

void TestHttpClientContract::cancelWhileHeld()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind, {Behaviour::silent()});
    QSignalSpy spy(&rig->client(), &HttpClient::StateChanged);
    execute(rig->client());
    rig->serve();
    QTRY_VERIFY_WITH_TIMEOUT(rig->requestArrived(), 10000);
    QTest::qWait(100);
    const auto reportedBefore = spy.size();
    rig->client().Cancel();
    rig->serve();
    QTest::qWait(300);
    QCOMPARE(spy.size(), reportedBefore);
    QVERIFY(!statesOf(spy).contains(icError));
}

void TestHttpClientContract::newRequestReplacesRunningOne()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind, {Behaviour::silent(), Behaviour::answer("200 OK", "*|N|*")});
    QSignalSpy spy(&rig->client(), &HttpClient::StateChanged);
    execute(rig->client());
    QTRY_VERIFY_WITH_TIMEOUT(rig->requestArrived(), 10000);
    QTest::qWait(100);
    spy.clear();
    execute(rig->client());
    rig->serve();
    QTRY_VERIFY_WITH_TIMEOUT(statesOf(spy).contains(icResponseCompleted), 10000);
    QTest::qWait(200);
    QCOMPARE(statesOf(spy), Completed);
    QCOMPARE(rig->client().GetChunk(32000), QStringLiteral("*|N|*"));
}

void TestHttpClientContract::retryFromFailureReport()
{
    // As the cache client does: a failed request is sent again from inside the failure's report.
    QFETCH(QString, kind);
    auto rig = makeRig(kind, {Behaviour::cutShort("*|"), Behaviour::answer("200 OK", "*|L|*")});
    HttpClient &client = rig->client();
    QList<int> states;
    QString chunk;
    connect(&client, &HttpClient::StateChanged, this, [&](int state) {
        states.append(state);
        if (state == icError) {
            client.Cancel();
            execute(client);
        } else if (state == icResponseCompleted) {
            chunk = client.GetChunk(32000);
        }
    });
    execute(client);
    rig->serve();
    QTRY_VERIFY_WITH_TIMEOUT(states.contains(icResponseCompleted), 10000);
    QTest::qWait(200);
    QCOMPARE(states.count(icError), 1);
    QCOMPARE(states.mid(states.indexOf(icError) + 1), Completed);
    QCOMPARE(chunk, QStringLiteral("*|L|*"));
}

QTEST_GUILESS_MAIN(TestHttpClientContract)
#include "tst_httpclientcontract.moc"
