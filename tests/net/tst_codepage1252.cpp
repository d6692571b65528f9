/*
 * Checks conversion between text and the Windows-1252 bytes sent on the wire. A table of strings
 * and their expected bytes drives toWire, and a second test decodes all 256 byte values with
 * fromWire and encodes them back. A character outside the page is expected to become one question
 * mark, and a surrogate pair counts as one character.
 */
#include "codepage1252.h"

#include <QTest>

using namespace murmelo::net;

class TestCodePage1252 : public QObject
{
    Q_OBJECT
private slots:
    void toWire_data();
    void toWire();
    void everyByteRoundTrips();
};

void TestCodePage1252::toWire_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("Hello, room!") << QByteArray("Hello, room!");
    // The byte literals are split so that a hex escape such as \x01 cannot swallow the hex digits
    // after it: "\x011" or "\x01a" would each read as a single different escape.
    QTest::newRow("field and code marks") << QStringLiteral("N\u0001"
                                                            "127.0.0.2\u0001ann\u0001\u0002<")
                                          << QByteArray("N\x01"
                                                        "127.0.0.2\x01"
                                                        "ann\x01\x02<");
    QTest::newRow("nul") << QString(QChar(0)) << QByteArray(1, '\0');
    QTest::newRow("latin-1 upper half")
        << QStringLiteral("\u00A0é ÿ") << QByteArray("\xA0\xE9 \xFF");
    QTest::newRow("windows-1252 punctuation")
        << QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
        << QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95"
                      "\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
    QTest::newRow("undefined bytes keep their controls")
        << QStringLiteral("\u0081\u008D\u008F\u0090\u009D") << QByteArray("\x81\x8D\x8F\x90\x9D");
    // U+0080 and its neighbours are not in the page: their bytes carry other characters.
    QTest::newRow("C1 controls of defined bytes")
        << QStringLiteral("a\u0080\u0085\u009Fb") << QByteArray("a???b");
    QTest::newRow("latin extended") << QStringLiteral("Ā") << QByteArray("?");
    QTest::newRow("cjk") << QStringLiteral("中文") << QByteArray("??");
    QTest::newRow("emoji pair is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
    // An unpaired high surrogate and an unpaired low surrogate each become their own question
    // mark, while the x between them passes through unchanged.
    QTest::newRow("lone surrogates")
        << (QString(QChar(0xD83D)) + u'x' + QChar(0xDE00)) << QByteArray("?x?");
}

void TestCodePage1252::toWire()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(murmelo::net::toWire(text), bytes);
}

void TestCodePage1252::everyByteRoundTrips()
{
    QByteArray all;
    // Every byte from 0x00 to 0xFF appears once and in order, so position i of the decoded text is
    // the character for byte i.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromWire(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x01), QChar(0x0001));
    QCOMPARE(text.at(0x02), QChar(0x0002));
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x9F), QChar(0x0178));
    QCOMPARE(text.at(0xE9), QChar(0x00E9));
    // Distinct characters, so no two bytes collapse into one when the text is sent back.
    QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
    // Getting back all 256 bytes relies on the undefined bytes decoding to their own C1 controls,
    // as the undefined-bytes row requires in the other direction.
    QCOMPARE(murmelo::net::toWire(text), all);
}

QTEST_APPLESS_MAIN(TestCodePage1252)
#include "tst_codepage1252.moc"
