/*
 * Tests the cache's request handler and its IPv4 text parsing by calling Handler::handle with a
 * method, target, content type and body, with no network involved. Each test builds a Cache, which
 * is a Room with a Handler bound to it, and posts forms the way the client does. Responses are
 * checked for their status, the frame listing addresses in registration order followed by the
 * request's mode, the change lines, and the room's contents afterwards. Times are passed in
 * explicitly as offsets from a fixed T0, so expiry is tested without waiting.
 */
#include "handler.h"
#include "ipv4.h"
#include "room.h"

#include <QTest>

#include <string>

using namespace murmelo::cache;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::string)

namespace {

// An arbitrary fixed instant. Only offsets from it matter to the tests.
const Clock::time_point T0{std::chrono::hours(1000)};

Ipv4 ip(const char *text)
{
    // Dereferences without checking, so it is used only with addresses known to parse.
    return *parseIpv4(text);
}

QString frame(const Response &r)
{
    return QString::fromStdString(r.body);
}

QStringList changes(const Response &r)
{
    QStringList out;
    for (const std::string &line : r.changes)
        out << QString::fromStdString(line);
    return out;
}

// A handler over its own room, with requests as the client sends them.
struct Cache
{
    // Declared before handler so it is built first, because the handler is bound to it in the
    // constructor's initialiser list.
    Room room;
    Handler handler;

    explicit Cache(std::size_t capacity = Room::DefaultCapacity, HandlerSettings settings = {})
        : room(capacity), handler(room, settings)
    {}

    Response post(const char *source, const std::string &body, Clock::time_point now = T0)
    {
        return handler.handle({"POST", CachePath, "application/x-www-form-urlencoded", body},
                              ip(source), now);
    }
    Response mode(const char *address, const char *mode, Clock::time_point now = T0)
    {
        return post(address, std::string("ip=") + address + "&mode=" + mode, now);
    }
};

} // namespace

class tst_CacheHandler : public QObject
{
    Q_OBJECT
private slots:
    void ipv4Text_data();
    void ipv4Text();
    void modesKeepRegistrationOrder();
    void acceptedForms_data();
    void acceptedForms();
    void refusals_data();
    void refusals();
    void foreignIpAllowedStillNeedsSyntax();
    void loopbackMayNameThisHost();
    void expiry();
    void capacity();
};

void tst_CacheHandler::ipv4Text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("value");

    QTest::newRow("loopback") << "127.0.0.2" << true << 0x7F000002u;
    QTest::newRow("zeros") << "0.0.0.0" << true << 0u;
    QTest::newRow("top") << "255.255.255.255" << true << 0xFFFFFFFFu;
    QTest::newRow("mixed widths") << "10.20.3.199" << true << 0x0A1403C7u;
    QTest::newRow("inner zeros") << "105.50.0.200" << true << 0x693200C8u;
    QTest::newRow("three parts") << "1.2.3" << false << 0u;
    QTest::newRow("five parts") << "1.2.3.4.5" << false << 0u;
    QTest::newRow("leading zero") << "01.2.3.4" << false << 0u;
    QTest::newRow("double zero") << "1.2.00.4" << false << 0u;
    QTest::newRow("over 255") << "1.2.3.256" << false << 0u;
    QTest::newRow("four digits") << "1.2.3.1000" << false << 0u;
    QTest::newRow("empty part") << "1..3.4" << false << 0u;
    QTest::newRow("trailing dot") << "1.2.3.4." << false << 0u;
    QTest::newRow("sign") << "+1.2.3.4" << false << 0u;
    QTest::newRow("space") << "1.2.3.4 " << false << 0u;
    QTest::newRow("hex") << "0x7f.0.0.1" << false << 0u;
    QTest::newRow("name") << "localhost" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
}

void tst_CacheHandler::ipv4Text()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint32, value);

    const std::string utf8 = text.toStdString();
    const auto parsed = parseIpv4(utf8);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, value);
        // Every valid row is written in canonical form, so formatting the parsed value must give
        // back the same text.
        QCOMPARE(formatIpv4(*parsed), utf8);
    }
}

// One room is driven through a sequence of steps. A change line appears only when an address joins
// or leaves. Renewing an address already present, in any mode, reports nothing, and a second X for
// an absent address changes nothing.
void tst_CacheHandler::modesKeepRegistrationOrder()
{
    struct Step
    {
        const char *address;
        const char *mode;
        const char *frame;
        QStringList changes;
    };
    const Step steps[] = {
        {"127.0.0.2", "L", "*|127.0.0.2|L|*", {"127.0.0.2 L"}},
        {"127.0.0.3", "L", "*|127.0.0.2|127.0.0.3|L|*", {"127.0.0.3 L"}},
        {"127.0.0.4", "L", "*|127.0.0.2|127.0.0.3|127.0.0.4|L|*", {"127.0.0.4 L"}},
        // Renewing keeps the place: the list stays in registration order.
        {"127.0.0.2", "N", "*|127.0.0.2|127.0.0.3|127.0.0.4|N|*", {}},
        {"127.0.0.3", "L", "*|127.0.0.2|127.0.0.3|127.0.0.4|L|*", {}},
        {"127.0.0.3", "X", "*|127.0.0.2|127.0.0.4|X|*", {"127.0.0.3 X"}},
        // A refresh from an unknown address registers it, as after a restart of the cache.
        {"127.0.0.3", "N", "*|127.0.0.2|127.0.0.4|127.0.0.3|N|*", {"127.0.0.3 N"}},
        {"127.0.0.2", "X", "*|127.0.0.4|127.0.0.3|X|*", {"127.0.0.2 X"}},
        {"127.0.0.2", "X", "*|127.0.0.4|127.0.0.3|X|*", {}},
        {"127.0.0.4", "X", "*|127.0.0.3|X|*", {"127.0.0.4 X"}},
        {"127.0.0.3", "X", "*|X|*", {"127.0.0.3 X"}},
    };
    Cache cache;
    for (const Step &step : steps) {
        const Response r = cache.mode(step.address, step.mode);
        const QByteArray where = QByteArray(step.address) + ' ' + step.mode;
        QVERIFY2(r.status == 200, where);
        QVERIFY2(frame(r) == QLatin1String(step.frame), where + " gave " + r.body.c_str());
        QVERIFY2(changes(r) == step.changes, where);
        // allowPost is expected only on 405 answers, which none of these steps produce.
        QVERIFY(!r.allowPost);
    }
}

// Rows cover fields in any order, percent-decoding in names and values, skipped empty pairs, a
// body at the size limit, an ignored query string, and a content type matched in any case with
// parameters. They also cover a loopback source naming another loopback address, and a LAN address
// naming itself.
void tst_CacheHandler::acceptedForms_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("frame");

    const QString path = QString::fromLatin1(CachePath.data(), int(CachePath.size()));
    const QString form = "application/x-www-form-urlencoded";
    QTest::newRow("client's form")
        << path << form << std::string("ip=127.0.0.2&mode=L") << "127.0.0.2"
        << "*|127.0.0.2|L|*";
    QTest::newRow("mode first") << path << form << std::string("mode=N&ip=127.0.0.2") << "127.0.0.2"
                                << "*|127.0.0.2|N|*";
    QTest::newRow("percent-encoded")
        << path << form << std::string("%69p=127%2e0.0.2&mode=%4C") << "127.0.0.2"
        << "*|127.0.0.2|L|*";
    QTest::newRow("empty pairs") << path << form << std::string("&ip=127.0.0.2&&mode=L&")
                                 << "127.0.0.2"
                                 << "*|127.0.0.2|L|*";
    // The 19-byte form plus 1005 '&' makes exactly 1024 bytes, which is accepted; the 1025-byte
    // row in refusals gets 413.
    QTest::newRow("exactly 1024 bytes")
        << path << form << "ip=127.0.0.2&mode=L" + std::string(1024 - 19, '&') << "127.0.0.2"
        << "*|127.0.0.2|L|*";
    QTest::newRow("query ignored")
        << path + "?x=1" << form << std::string("ip=127.0.0.2&mode=L") << "127.0.0.2"
        << "*|127.0.0.2|L|*";
    QTest::newRow("type with charset, any case")
        << path << "Application/X-WWW-Form-URLencoded; charset=UTF-8"
        << std::string("ip=127.0.0.2&mode=L") << "127.0.0.2"
        << "*|127.0.0.2|L|*";
    QTest::newRow("loopback names another loopback")
        << path << form << std::string("ip=127.0.0.5&mode=L") << "127.0.0.1"
        << "*|127.0.0.5|L|*";
    QTest::newRow("lan address") << path << form << std::string("ip=192.168.1.20&mode=L")
                                 << "192.168.1.20"
                                 << "*|192.168.1.20|L|*";
}

void tst_CacheHandler::acceptedForms()
{
    QFETCH(QString, target);
    QFETCH(QString, contentType);
    QFETCH(std::string, body);
    QFETCH(QString, source);
    QFETCH(QString, frame);

    Cache cache;
    const std::string t = target.toStdString(), type = contentType.toStdString();
    const Response r =
        cache.handler.handle({"POST", t, type, body}, ip(source.toLatin1().constData()), T0);
    QCOMPARE(r.status, 200u);
    QCOMPARE(::frame(r), frame);
}

// Rows are grouped by status: 404 for the path, 405 for the method, 413 for the size, 415 for the
// content type, 400 for form syntax, and 403 for address rules, including an ip that fails to
// parse.
void tst_CacheHandler::refusals_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("source"); // empty: a peer without an IPv4 address
    QTest::addColumn<unsigned>("status");

    const QString path = QString::fromLatin1(CachePath.data(), int(CachePath.size()));
    const QString form = "application/x-www-form-urlencoded";
    const QString me = "127.0.0.2";
    auto row = [&](const char *name, const std::string &body, unsigned status,
                   const QString &source = "127.0.0.2") {
        QTest::newRow(name) << "POST" << path << form << body << source << status;
    };

    QTest::newRow("wrong path") << "POST"
                                << "/brivet/other.php" << form << std::string("ip=127.0.0.2&mode=L")
                                << me << 404u;
    // Only the exact path is served; a longer path that begins with it gets 404.
    QTest::newRow("path prefix") << "POST"
                                 << "/brivet/brivet.php/x" << form
                                 << std::string("ip=127.0.0.2&mode=L") << me << 404u;
    QTest::newRow("GET") << "GET" << path << "" << std::string() << me << 405u;
    QTest::newRow("HEAD") << "HEAD" << path << "" << std::string() << me << 405u;
    QTest::newRow("PUT") << "PUT" << path << form << std::string("ip=127.0.0.2&mode=L") << me
                         << 405u;
    row("body of 1025 bytes", "ip=127.0.0.2&mode=L" + std::string(1025 - 19, '&'), 413);
    QTest::newRow("no content type")
        << "POST" << path << "" << std::string("ip=127.0.0.2&mode=L") << me << 415u;
    QTest::newRow("json") << "POST" << path << "application/json"
                          << std::string("ip=127.0.0.2&mode=L") << me << 415u;

    row("empty body", "", 400);
    row("missing mode", "ip=127.0.0.2", 400);
    row("missing ip", "mode=L", 400);
    row("duplicate ip", "ip=127.0.0.2&mode=L&ip=127.0.0.2", 400);
    row("duplicate mode", "ip=127.0.0.2&mode=L&mode=L", 400);
    row("unknown field", "ip=127.0.0.2&mode=L&name=x", 400);
    row("pair without =", "ip=127.0.0.2&mode", 400);
    row("bad percent", "ip=127.0.0.2&mode=%4", 400);
    row("bad percent digit", "ip=127.0.0.2&mode=%G1", 400);
    row("lower-case l", "ip=127.0.0.2&mode=l", 400);
    row("lower-case x", "ip=127.0.0.2&mode=x", 400);
    row("two letters", "ip=127.0.0.2&mode=LN", 400);
    row("empty mode", "ip=127.0.0.2&mode=", 400);
    row("other letter", "ip=127.0.0.2&mode=Q", 400);

    row("ip of three parts", "ip=1.2.3&mode=L", 403);
    row("ip with leading zero", "ip=01.2.3.4&mode=L", 403, "1.2.3.4");
    row("ip over 255", "ip=1.2.3.256&mode=L", 403);
    row("ip with space", "ip=+127.0.0.2&mode=L", 403);
    // A source that names another address is refused unless it is loopback naming loopback or, as
    // loopbackMayNameThisHost shows, loopback naming this host's own address.
    row("foreign ip", "ip=10.0.0.6&mode=L", 403, "10.0.0.5");
    row("loopback names a lan address", "ip=10.0.0.6&mode=L", 403, "127.0.0.1");
    row("lan names a loopback address", "ip=127.0.0.1&mode=L", 403, "10.0.0.6");
    row("foreign ip logs nobody out", "ip=127.0.0.9&mode=X", 403, "10.0.0.5");
    // The empty source becomes std::nullopt in refusals, like a peer with no IPv4 address.
    row("peer without IPv4", "ip=127.0.0.2&mode=L", 403, "");
}

void tst_CacheHandler::refusals()
{
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, contentType);
    QFETCH(std::string, body);
    QFETCH(QString, source);
    QFETCH(unsigned, status);

    Cache cache;
    cache.mode("127.0.0.9", "L");
    const std::string m = method.toStdString(), t = target.toStdString(),
                      type = contentType.toStdString();
    const std::optional<Ipv4> from =
        source.isEmpty() ? std::nullopt : parseIpv4(source.toStdString());
    const Response r = cache.handler.handle({m, t, type, body}, from, T0 + 1s);

    QCOMPARE(r.status, status);
    // allowPost must be set exactly when the status is 405.
    QCOMPARE(r.allowPost, status == 405);
    // One line of reason, never a frame; the room is as it was.
    QVERIFY(r.body.size() > 1);
    // The body must end with its only newline, so it is a single line of reason.
    QCOMPARE(r.body.find('\n'), r.body.size() - 1);
    QCOMPARE(r.body.find("*|"), std::string::npos);
    QVERIFY(r.changes.empty());
    // The seed is still the only address one second later, so nothing expired and no refusal added
    // or removed anything.
    QCOMPARE(cache.room.addresses(), std::vector<Ipv4>{ip("127.0.0.9")});
}

void tst_CacheHandler::loopbackMayNameThisHost()
{
    HandlerSettings settings;
    // Lists this host's own addresses; a loopback source may register these in addition to
    // loopback addresses.
    settings.hostAddresses = {ip("10.0.0.6")};
    Cache cache(Room::DefaultCapacity, settings);
    // A client on this host that chose its network address reaches the cache from loopback.
    QCOMPARE(frame(cache.post("127.0.0.1", "ip=10.0.0.6&mode=L")), "*|10.0.0.6|L|*");
    // Only this host's own addresses, and only from loopback.
    QCOMPARE(cache.post("127.0.0.1", "ip=10.0.0.7&mode=L").status, 403u);
    // A LAN peer may not act for this host's address, not even to log it out.
    QCOMPARE(cache.post("10.0.0.5", "ip=10.0.0.6&mode=X").status, 403u);
    QCOMPARE(cache.room.addresses(), std::vector<Ipv4>{ip("10.0.0.6")});
}

void tst_CacheHandler::foreignIpAllowedStillNeedsSyntax()
{
    // The true in this brace list lets a source name any address, as the first post shows. The
    // checks that follow show that syntax is still enforced: a bad ip gets 403 and a bad mode gets
    // 400.
    Cache cache(Room::DefaultCapacity, {900s, true, {}});
    QCOMPARE(frame(cache.post("10.0.0.5", "ip=10.0.0.6&mode=L")), "*|10.0.0.6|L|*");
    QCOMPARE(frame(cache.post("127.0.0.1", "ip=192.168.0.7&mode=L")), "*|10.0.0.6|192.168.0.7|L|*");
    QCOMPARE(cache.post("10.0.0.5", "ip=01.0.0.6&mode=L").status, 403u);
    QCOMPARE(cache.post("10.0.0.5", "ip=10.0.0.6&mode=l").status, 400u);
    QCOMPARE(frame(cache.post("10.0.0.5", "ip=10.0.0.6&mode=X")), "*|192.168.0.7|X|*");
}

void tst_CacheHandler::expiry()
{
    Cache cache; // forgets after 900 s without a refresh
    cache.mode("127.0.0.2", "L", T0);
    cache.mode("127.0.0.3", "L", T0 + 300s);
    cache.mode("127.0.0.2", "N", T0 + 600s); // renewed: now lives until T0 + 1500 s

    Response r = cache.mode("127.0.0.4", "L", T0 + 1199s);
    QCOMPARE(frame(r), "*|127.0.0.2|127.0.0.3|127.0.0.4|L|*");

    // The periodic sweep forgets what is due without any request.
    QVERIFY(cache.handler.sweep(T0 + 1199s).empty());
    const std::vector<std::string> swept = cache.handler.sweep(T0 + 1200s);
    QCOMPARE(swept, std::vector<std::string>{"127.0.0.3 expired"});
    // A second sweep at the same instant reports nothing, so each expiry is reported once.
    QVERIFY(cache.handler.sweep(T0 + 1200s).empty());

    // A request forgets what is due before it is answered, and reports it.
    r = cache.mode("127.0.0.4", "N", T0 + 1500s);
    QCOMPARE(frame(r), "*|127.0.0.4|N|*");
    QCOMPARE(changes(r), QStringList{"127.0.0.2 expired"});

    // A forgotten address comes back at the end of the order.
    r = cache.mode("127.0.0.2", "N", T0 + 1501s);
    QCOMPARE(frame(r), "*|127.0.0.4|127.0.0.2|N|*");
    QCOMPARE(changes(r), QStringList{"127.0.0.2 N"});

    // Several due at once go in the order of their last refresh.
    QCOMPARE(cache.handler.sweep(T0 + 3000s),
             (std::vector<std::string>{"127.0.0.4 expired", "127.0.0.2 expired"}));
    QCOMPARE(cache.room.size(), 0u);
}

void tst_CacheHandler::capacity()
{
    // A default-built room holds 32767 addresses.
    QCOMPARE(Room().capacity(), std::size_t(32767));

    Cache cache(2);
    cache.mode("127.0.0.2", "L");
    cache.mode("127.0.0.3", "L");
    // A new address is refused with 503 whether it logs in or refreshes, without a frame and
    // without changing the room.
    for (const char *mode : {"L", "N"}) {
        const Response full = cache.mode("127.0.0.4", mode);
        QCOMPARE(full.status, 503u);
        QCOMPARE(full.body.find("*|"), std::string::npos);
        QVERIFY(full.changes.empty());
    }
    // Those already in are still served.
    QCOMPARE(frame(cache.mode("127.0.0.3", "N")), "*|127.0.0.2|127.0.0.3|N|*");
    QCOMPARE(frame(cache.mode("127.0.0.2", "L")), "*|127.0.0.2|127.0.0.3|L|*");
    // A place freed is taken.
    cache.mode("127.0.0.2", "X");
    QCOMPARE(frame(cache.mode("127.0.0.4", "L")), "*|127.0.0.3|127.0.0.4|L|*");
    QCOMPARE(cache.room.size(), 2u);
}

QTEST_GUILESS_MAIN(tst_CacheHandler)
#include "tst_cachehandler.moc"
