#include "datagramcheck.h"

#include <QTest>

using namespace murmelo::net;

// Registers Admission with the meta-type system, so QTest can keep it in a data column and QFETCH
// can read it back.
Q_DECLARE_METATYPE(murmelo::net::Admission)

class TestDatagramCheck : public QObject
{
    Q_OBJECT
private slots:
    void admit_data();
    void admit();
    void everyPrefixOfAFifthFieldIsAdmitted();
    void dotted_data();
    void dotted();
};

void TestDatagramCheck::admit_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Admission>("expected");

    // The first three fields with their separators take 15 bytes, and whatever is appended forms
    // the fourth field.
    const QByteArray head = "N\x01"
                            "10.0.0.7\x01"
                            "ann\x01";
    QTest::newRow("chat line") << head + "\x02<hello" << Admission::Admitted;
    QTest::newRow("empty body") << head << Admission::Admitted;
    // Empty fields after the fourth are allowed; only a field that holds data there is an extra
    // one.
    QTest::newRow("trailing separators") << head + "hi\x01\x01\x01" << Admission::Admitted;
    // A datagram may end right after the sender field, with no name or body at all.
    QTest::newRow("sender last field") << QByteArray("N\x01"
                                                     "10.0.0.7")
                                       << Admission::Admitted;
    QTest::newRow("sender, then separators") << QByteArray("\x01"
                                                           "10.0.0.7\x01\x01\x01\x01")
                                             << Admission::Admitted;
    // The limit counts the whole payload, head included: 15 + (MaxDatagramBytes - 15) bytes is
    // admitted, and one byte more is TooLong.
    QTest::newRow("exactly the longest")
        << head + QByteArray(MaxDatagramBytes - head.size(), 'x') << Admission::Admitted;
    QTest::newRow("one byte too long")
        << head + QByteArray(MaxDatagramBytes - head.size() + 1, 'x') << Admission::TooLong;
    QTest::newRow("fifth field") << head + "hi\x01x" << Admission::ExtraField;
    QTest::newRow("fifth field after separators") << head + "hi\x01\x01x" << Admission::ExtraField;
    QTest::newRow("another sender") << QByteArray("N\x01"
                                                  "10.0.0.8\x01"
                                                  "ann\x01hi")
                                    << Admission::ForeignSender;
    // The sender is compared as raw bytes, not as a parsed address, so a trailing blank, a leading
    // zero or a cut-off address each counts as another sender.
    QTest::newRow("sender with a blank") << QByteArray("N\x01"
                                                       "10.0.0.7 \x01"
                                                       "ann\x01hi")
                                         << Admission::ForeignSender;
    QTest::newRow("sender written otherwise") << QByteArray("N\x01"
                                                            "10.0.0.07\x01"
                                                            "ann\x01hi")
                                              << Admission::ForeignSender;
    QTest::newRow("source's prefix") << QByteArray("N\x01"
                                                   "10.0.0.\x01"
                                                   "ann\x01hi")
                                     << Admission::ForeignSender;
    // With no second field there is no sender to match, so a bare "N" and even an empty payload
    // are ForeignSender.
    QTest::newRow("no sender field") << QByteArray("N") << Admission::ForeignSender;
    QTest::newRow("empty") << QByteArray() << Admission::ForeignSender;
}

void TestDatagramCheck::admit()
{
    QFETCH(QByteArray, payload);
    QFETCH(Admission, expected);
    // Every row is judged against the same source address, 10.0.0.7.
    QCOMPARE(admitDatagram(payload, "10.0.0.7"), expected);
}

void TestDatagramCheck::everyPrefixOfAFifthFieldIsAdmitted()
{
    // Cut anywhere before the fifth field's first byte, the datagram is a legal one.
    const QByteArray full = "A\x01"
                            "10.0.0.7\x01"
                            "ann\x01"
                            "10.0.0.9\x01"
                            "z";
    // The full datagram is 25 bytes. Prefixes shorter than 10 bytes hold an incomplete sender,
    // such as "A\x0110.0.0." at 9, and count as ForeignSender. From 10 bytes up to 24, which
    // covers the fourth field and its trailing separator, every prefix is admitted. Only all 25
    // bytes add the "z" as a fifth field.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const QByteArray prefix = full.left(n);
        const Admission expected = n < 10             ? Admission::ForeignSender
                                   : n == full.size() ? Admission::ExtraField
                                                      : Admission::Admitted;
        QVERIFY2(admitDatagram(prefix, "10.0.0.7") == expected, prefix.constData());
    }
}

void TestDatagramCheck::dotted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("loopback") << QStringLiteral("127.0.0.2") << true;
    QTest::newRow("highest") << QStringLiteral("255.255.255.255") << true;
    // Leading zeros are accepted while an octet has at most three digits, so "010" passes and
    // "0001" fails.
    QTest::newRow("leading zero") << QStringLiteral("010.0.0.1") << true;
    QTest::newRow("octet too large") << QStringLiteral("127.0.0.256") << false;
    QTest::newRow("four digits") << QStringLiteral("127.0.0.0001") << false;
    QTest::newRow("three octets") << QStringLiteral("127.0.1") << false;
    QTest::newRow("five octets") << QStringLiteral("1.2.3.4.5") << false;
    QTest::newRow("empty octet") << QStringLiteral("1..3.4") << false;
    QTest::newRow("trailing dot") << QStringLiteral("1.2.3.4.") << false;
    QTest::newRow("blank") << QStringLiteral(" 1.2.3.4") << false;
    QTest::newRow("host name") << QStringLiteral("localhost") << false;
    QTest::newRow("ipv6") << QStringLiteral("::1") << false;
    // Only ASCII digits count: a decimal digit from another script makes the address invalid.
    QTest::newRow("other digits") << QStringLiteral("1.2.3.\u0664") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDatagramCheck::dotted()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isDottedIPv4(text), valid);
}

QTEST_APPLESS_MAIN(TestDatagramCheck)
#include "tst_datagramcheck.moc"
