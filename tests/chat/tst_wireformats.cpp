// The peer datagram, the IP-cache answer and the typed-line formats.
#include "cacheprotocol.h"
#include "chatlines.h"
#include "peerdatagram.h"

#include <QRegularExpression>
#include <QTest>

using namespace murmelo::chat;

namespace {
// Writes U+0001 as "|" and U+0002 as "^" so table rows stay readable.
QString wire(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(0x0001)).replace(QLatin1Char('^'), QChar(0x0002));
}
} // namespace

Q_DECLARE_METATYPE(SplitStatus)
Q_DECLARE_METATYPE(CacheAnswer::Status)
Q_DECLARE_METATYPE(TypedLine::Kind)

class tst_WireFormats : public QObject
{
    Q_OBJECT
private slots:
    void splitDatagram_data();
    void splitDatagram();
    void datagramRoundTrip();
    void datagramPrefixes();
    void readCacheAnswer_data();
    void readCacheAnswer();
    void cacheRequest();
    void composeTypedLine_data();
    void composeTypedLine();
    void systemLines();
};

void tst_WireFormats::splitDatagram_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SplitStatus>("status");
    QTest::addColumn<QStringList>("fields");
    const auto ok = SplitStatus::Ok;
    QTest::newRow("four fields") << wire("N|10.0.0.1|ann|^<hi") << ok
                                 << QStringList{"N", "10.0.0.1", "ann", wire("^<hi")};
    QTest::newRow("empty text") << "" << ok << QStringList{"", "", "", ""};
    QTest::newRow("fewer fields stay empty")
        << wire("X|10.0.0.1") << ok << QStringList{"X", "10.0.0.1", "", ""};
    QTest::newRow("consecutive separators")
        << wire("N||ann|") << ok << QStringList{"N", "", "ann", ""};
    QTest::newRow("trailing separators change nothing")
        << wire("N|10.0.0.1|ann|body|||") << ok << QStringList{"N", "10.0.0.1", "ann", "body"};
    QTest::newRow("fifth field dropped") << wire("N|10.0.0.1|ann|body|more")
                                         << SplitStatus::ExtraField << QStringList{"", "", "", ""};
    QTest::newRow("longest accepted")
        << wire("N|1|a|") + QString(32767 - 6, QLatin1Char('x')) << ok
        << QStringList{"N", "1", "a", QString(32767 - 6, QLatin1Char('x'))};
    QTest::newRow("one character too long") << wire("N|1|a|") + QString(32767 - 5, QLatin1Char('x'))
                                            << SplitStatus::TooLong << QStringList{"", "", "", ""};
}

void tst_WireFormats::splitDatagram()
{
    QFETCH(QString, text);
    QFETCH(SplitStatus, status);
    QFETCH(QStringList, fields);
    const SplitResult r = murmelo::chat::splitDatagram(text);
    QCOMPARE(r.status, status);
    QCOMPARE(
        (QStringList{r.datagram.Type, r.datagram.SenderIP, r.datagram.SenderName, r.datagram.Body}),
        fields);
}

void tst_WireFormats::datagramRoundTrip()
{
    const PeerDatagram d{"L", "127.0.0.2", "ann", wire("^<^B^C000000> hello")};
    const QString text = joinDatagram(d);
    QCOMPARE(text.count(QChar(0x0001)), 3);
    QCOMPARE(murmelo::chat::splitDatagram(text).datagram, d);
}

void tst_WireFormats::datagramPrefixes()
{
    // Every cut of a datagram still reads as its leading fields, never as something else.
    const QString text = wire("N|10.0.0.1|ann|body");
    for (qsizetype n = 0; n <= text.size(); ++n) {
        const SplitResult r = murmelo::chat::splitDatagram(QStringView(text).left(n));
        QCOMPARE(r.status, SplitStatus::Ok);
        QVERIFY(text.startsWith(joinDatagram(r.datagram).remove(QRegularExpression("\\x01+$"))));
    }
}

void tst_WireFormats::readCacheAnswer_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<CacheAnswer::Status>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("list");
    const auto framed = CacheAnswer::Framed;
    QTest::newRow("plain") << "*|10.0.0.1|10.0.0.2|L|*" << framed << "L"
                           << "10.0.0.1|10.0.0.2|";
    QTest::newRow("text around") << "<html>*|10.0.0.1|N|*\n</html>" << framed << "N"
                                 << "10.0.0.1|";
    QTest::newRow("second frame ignored") << "*|1.1.1.1|N|**|2.2.2.2|X|*" << framed << "N"
                                          << "1.1.1.1|";
    QTest::newRow("no addresses") << "*|N|*" << framed << "N"
                                  << "";
    QTest::newRow("lower-case x is another code") << "*|1.1.1.1|x|*" << framed << "x"
                                                  << "1.1.1.1|";
    QTest::newRow("lower-case l") << "*|l|*" << framed << "l"
                                  << "";
    QTest::newRow("no opening mark") << "Server busy" << CacheAnswer::NoFrame << ""
                                     << "";
    QTest::newRow("empty body") << "" << CacheAnswer::NoFrame << ""
                                << "";
    QTest::newRow("no closing mark") << "*|1.1.1.1|N" << CacheAnswer::Unreadable << ""
                                     << "";
    QTest::newRow("closing before opening")
        << "|* then *|1.1.1.1|N|" << CacheAnswer::Unreadable << ""
        << "";
    QTest::newRow("only a bar between the marks") << "*||*" << CacheAnswer::Unreadable << ""
                                                  << "";
    QTest::newRow("marks overlapping") << "*|*" << CacheAnswer::Unreadable << ""
                                       << "";
    QString longList;
    while (longList.size() < 32000)
        longList += QStringLiteral("10.0.0.1|");
    QTest::newRow("cut at the read limit")
        << (QStringLiteral("*|") + longList + QStringLiteral("N|*")).left(32000)
        << CacheAnswer::Unreadable << ""
        << "";
}

void tst_WireFormats::readCacheAnswer()
{
    QFETCH(QString, body);
    QFETCH(CacheAnswer::Status, status);
    QFETCH(QString, code);
    QFETCH(QString, list);
    const CacheAnswer a = murmelo::chat::readCacheAnswer(body);
    QCOMPARE(a.status, status);
    if (status == CacheAnswer::Framed) {
        QCOMPARE(QString(a.code), code);
        QCOMPARE(a.addressList, list);
    }
}

void tst_WireFormats::cacheRequest()
{
    QCOMPARE(cacheRequestBody("127.0.0.2", "L"), QStringLiteral("ip=127.0.0.2&mode=L"));
    QCOMPARE(CacheRequestHeader, QStringLiteral("Content-Type: application/x-www-form-urlencoded"));
}

void tst_WireFormats::composeTypedLine_data()
{
    // User "ann", name colour red (0x0000FF), text colour black.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<TypedLine::Kind>("kind");
    QTest::addColumn<QString>("body");
    const QString chatHead = wire("^<^B^CFF0000ann^b: ^C000000");
    const QString actionHead = wire("^<^B^C000000* ^bann");
    QTest::newRow("chat") << "Hello" << TypedLine::Chat << chatHead + "Hello";
    QTest::newRow("trimmed") << "  Hello there  " << TypedLine::Chat << chatHead + "Hello there";
    QTest::newRow("quit") << "/quit" << TypedLine::Quit << "";
    QTest::newRow("quit in capitals, spaced") << "  /QuIt " << TypedLine::Quit << "";
    QTest::newRow("quit with more text")
        << "/quit now" << TypedLine::Chat << chatHead + "/quit now";
    QTest::newRow("nick") << " /NICK " << TypedLine::Nick << "";
    QTest::newRow("cls") << "CLS" << TypedLine::Clear << "";
    QTest::newRow("slash cls is chat") << "/cls" << TypedLine::Chat << chatHead + "/cls";
    QTest::newRow("action") << "/me waves" << TypedLine::Action << actionHead + " waves";
    QTest::newRow("action in capitals")
        << "/ME waves" << TypedLine::Action << actionHead + " waves";
    QTest::newRow("me alone is chat") << "/me " << TypedLine::Chat << chatHead + "/me";
    QTest::newRow("mewaves is chat") << "/mewaves" << TypedLine::Chat << chatHead + "/mewaves";
    QTest::newRow("separators removed") << wire("a|b||") << TypedLine::Chat << chatHead + "ab";
    QTest::newRow("only separators and spaces") << wire(" || |") << TypedLine::Chat << chatHead;
    QTest::newRow("separator inside a command") << wire("/qu|it") << TypedLine::Quit << "";
    QTest::newRow("code mark passes")
        << wire("^Bbold") << TypedLine::Chat << chatHead + wire("^Bbold");
}

void tst_WireFormats::composeTypedLine()
{
    QFETCH(QString, typed);
    QFETCH(TypedLine::Kind, kind);
    QFETCH(QString, body);
    const TypedLine line = murmelo::chat::composeTypedLine(typed, "ann", 0x0000FF, 0);
    QCOMPARE(line.kind, kind);
    QCOMPARE(line.body, body);
}

void tst_WireFormats::systemLines()
{
    const QString prefix = wire("^<^B^C000000> ");
    QCOMPARE(systemLineBody(prefix, "ann", 0xFF, 0xFF0000, JoinMessage),
             wire("^<^B^C000000> ^CFF0000ann^b^C0000FF Joined the Room."));
    QCOMPARE(systemLineBody(prefix, "ann", 0xFF, 0, LeaveMessage),
             wire("^<^B^C000000> ^CFF0000ann^b^C000000 Left the Room."));
    QCOMPARE(nameChangeBody(prefix, "ann", "anna", 0x00FF00, 0),
             wire("^<^B^C000000> ^C00FF00ann^b^C000000 Changed Name To ^B^C00FF00anna"));
}

QTEST_GUILESS_MAIN(tst_WireFormats)
#include "tst_wireformats.moc"
