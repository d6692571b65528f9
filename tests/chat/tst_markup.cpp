/*
 * Checks the markup helpers that build mark sequences: MarkCode puts U+0002 in front of a
 * character or string, and ColorCode gives U+0002, 'C' and six upper-case hex digits with the
 * colour's low byte first.
 */
#include "markup.h"

#include <QTest>

using namespace murmelo::markup;

class tst_Markup : public QObject
{
    Q_OBJECT
private slots:
    void colorCode_data();
    void colorCode();
    void markCode();
};

void tst_Markup::colorCode_data()
{
    QTest::addColumn<quint32>("color");
    QTest::addColumn<QString>("digits");
    QTest::newRow("black") << 0u << "000000";
    QTest::newRow("red, padded before reordering") << 0xFFu << "FF0000";
    QTest::newRow("green 128") << 0x008000u << "008000";
    QTest::newRow("blue last") << 0xFF0000u << "0000FF";
    // Worked example: 0x123456 has bytes 12 34 56 from high to low. Listed low byte first, that
    // gives "563412".
    QTest::newRow("pairs reordered") << 0x123456u << "563412";
    QTest::newRow("white") << 0xFFFFFFu << "FFFFFF";
    QTest::newRow("upper-case digits") << 0x0A0B0Cu << "0C0B0A";
}

void tst_Markup::colorCode()
{
    QFETCH(quint32, color);
    QFETCH(QString, digits);
    const QString code = ColorCode(color);
    QCOMPARE(code.size(), 8);
    QCOMPARE(code, QString(QChar(0x0002)) + QLatin1Char('C') + digits);
}

void tst_Markup::markCode()
{
    QCOMPARE(MarkCode(u'<'), QString::fromUtf16(u"\u0002<"));
    QCOMPARE(MarkCode(QStringLiteral("b")), QString::fromUtf16(u"\u0002b"));
    QCOMPARE(MarkCode(u'<') + MarkCode(u'B') + ColorCode(0),
             QString::fromUtf16(u"\u0002<\u0002B\u0002C000000"));
}

QTEST_GUILESS_MAIN(tst_Markup)
#include "tst_markup.moc"
