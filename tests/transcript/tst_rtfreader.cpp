/*
 * Checks RtfReader by running each document through a sink that turns the stream of text runs and
 * paragraph ends into a compact string, so each row's expected output is one literal. The table
 * rows cover escapes, groups, the colour table, unicode, ignored destinations, limits and
 * truncation. Another test cuts one document at every offset into two read calls on the same
 * reader and expects the whole document's description. The last test adds colour entries between
 * reads.
 */
#include "rtfreader.h"

#include <QTest>

using murmelo::platform::RtfCharFormat;
using murmelo::platform::RtfReader;
using murmelo::platform::RtfSink;

namespace {

// Writes what it reads as text: "<" formatting ">" before each change of format (b = bold,
// #rrggbb = colour, @n = half-points when not the default), "^" for a paragraph end and "|" for
// a line break. Runs of the same format are merged, so how the reader cuts them does not show.
class DescribingSink : public RtfSink
{
public:
    void text(QStringView text, const RtfCharFormat &format) override
    {
        // A marker is written only when the format differs from the previous run, so adjacent runs
        // of one format merge. The first run always gets one, even "<>" for the default format.
        if (!m_started || !(format == m_format)) {
            out += u'<';
            if (format.bold)
                out += u'b';
            if (format.hasColor)
                out += QStringLiteral("#%1").arg(format.rgb, 6, 16, QLatin1Char('0'));
            if (format.halfPoints != RtfCharFormat::DefaultHalfPoints)
                out += QStringLiteral("@%1").arg(format.halfPoints);
            out += u'>';
            m_format = format;
            m_started = true;
        }
        for (QChar c : text)
            out += c == QChar(0x2028) ? QChar(u'|') : c;
    }
    void paragraph(const RtfCharFormat &) override { out += u'^'; }

    QString out;

private:
    bool m_started = false;
    RtfCharFormat m_format;
};

QString describe(QStringView document)
{
    RtfReader reader;
    DescribingSink sink;
    reader.read(document, sink);
    return sink.out;
}

const QString Transcript = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 MS Sans "
    "Serif;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\f0\\fs8\\cf0\\b0 "
    "\\par \\b \\cf1 guest\\7\\b0 :\\ \\cf2 see\\ you\\ at\\ \\9\\par \\b \\cf0 > x\\-y\r\nz}");

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void splitAnywhereReadsTheSame();
    void colourEntriesAddedLater();
};

void TestRtfReader::reads_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("shown");

    // \fs8 puts @8 on every marker after it, and \cf0 drops the colour from the last marker while
    // bold stays.
    QTest::newRow("transcript") << Transcript
                                << QStringLiteral("^<b#ff0000@8>guest7<#ff0000@8>: <#0000ff@8>"
                                                  "see you at 9^<b@8>> xy|z");
    QTest::newRow("escapes") << QStringLiteral("{\\rtf1 a\\ \\;\\0\\9\\{\\}\\\\b}")
                             << QStringLiteral("<>a ;09{}\\b");
    QTest::newRow("control word ends at its blank only")
        << QStringLiteral("{\\b  two\\b0\\par one}") << QStringLiteral("<b> two^<>one");
    QTest::newRow("group restores formatting")
        << QStringLiteral("{\\colortbl;\\red1\\green2\\blue3;}a{\\b\\cf1 b}c")
        << QStringLiteral("<>a<b#010203>b<>c");
    QTest::newRow("automatic and missing colours are the default")
        << QStringLiteral("{\\colortbl;\\red9;}\\cf0 a\\cf2 b\\cf1 c")
        << QStringLiteral("<>ab<#090000>c");
    QTest::newRow("hex and unicode")
        << QStringLiteral("\\'e9\\'80\\u8364?\\uc2\\u-10179 ab\\u9731\\'3f\\'3fc")
        << QStringLiteral("<>\u00e9\u20ac\u20ac") + QChar(0xD83D) + QStringLiteral("\u2603c");
    // The bytes Windows-1252 leaves undefined read as on the wire: the control of their number.
    QTest::newRow("undefined code-page bytes")
        << QStringLiteral("\\'81\\'8d\\'8F\\'90\\'9d")
        << QStringLiteral("<>\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("unshown destinations")
        << QStringLiteral("{\\info{\\title T}}{\\*\\foo bar{x}}{\\fonttbl{\\f0 F;}}{\\pict 0a}ok")
        << QStringLiteral("<>ok");
    QTest::newRow("unknown words and symbols")
        << QStringLiteral("\\foo1 a\\zz\\|b\\:c\\widowctrl\\pard d") << QStringLiteral("<>abcd");
    QTest::newRow("plain resets") << QStringLiteral("{\\colortbl;\\red1;}\\b\\cf1\\fs40 a\\plain b")
                                  << QStringLiteral("<b#010000@40>a<>b");
    QTest::newRow("stray closing braces") << QStringLiteral("}}a}b{") << QStringLiteral("<>ab");
    // 100 nested levels exceed the reader's depth limit, so "deep" is dropped but "after" still
    // reads. 60 levels stay within it.
    QTest::newRow("nesting limit")
        << QString(100, u'{') + "deep" + QString(100, u'}') + "after" << QStringLiteral("<>after");
    QTest::newRow("nesting within limit")
        << QString(60, u'{') + "deep" + QString(60, u'}') << QStringLiteral("<>deep");
    QTest::newRow("huge numbers")
        << QStringLiteral("{\\colortbl;\\red99999999999999;}\\cf99999999999999999 a\\cf1 "
                          "b\\fs99999999999 c\\fs-5 d\\u99999999999 ?e")
        << QStringLiteral("<>a<#ff0000>b<#ff0000@288>c<#ff0000>d\ufffde");
    // \bin3 takes the three characters "{}\" after its blank as data, so they open no group and no
    // control word, and "b" is text.
    QTest::newRow("binary data passed over")
        << QStringLiteral("a\\bin3 {}\\b") << QStringLiteral("<>ab");
    // Unclosed groups and a trailing backslash still emit what was read before them.
    QTest::newRow("truncated") << QStringLiteral("{\\rtf1 {\\b x\\") << QStringLiteral("<b>x");
    // A hex escape cut to one digit reads that digit alone, giving U+0004.
    QTest::newRow("truncated hex") << QStringLiteral("a\\'4") << QStringLiteral("<>a\u0004");
    QTest::newRow("line words") << QStringLiteral("a\\line b\\tab c\\par\\par d")
                                << QStringLiteral("<>a|b\tc^^d");
}

void TestRtfReader::reads()
{
    QFETCH(QString, document);
    QFETCH(QString, shown);
    QCOMPARE(describe(document), shown);
}

// A document fed in two pieces, cut anywhere, reads as the whole does.
void TestRtfReader::splitAnywhereReadsTheSame()
{
    const QString tricky = Transcript + QStringLiteral("\\'e9\\u-10179 ?x\\bin2 {}\r\n\\fs-12 y");
    const QString whole = describe(tricky);
    for (qsizetype cut = 0; cut <= tricky.size(); ++cut) {
        RtfReader reader;
        DescribingSink sink;
        // The reader keeps its state between the two calls, which lets a token cut at the boundary
        // finish in the second call.
        reader.read(QStringView(tricky).left(cut), sink, true);
        reader.read(QStringView(tricky).mid(cut), sink, false);
        QVERIFY2(sink.out == whole, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestRtfReader::colourEntriesAddedLater()
{
    RtfReader reader;
    DescribingSink sink;
    reader.read(u"{{\\colortbl;\\red1\\green0\\blue0;}\\cf1 a", sink, true);
    // The new entries follow the one already read, so \cf2 and \cf3 resolve to them. The table
    // then holds four entries: the automatic first one, 010000, 000200 and 000003.
    reader.readColorEntries(u"\\red0\\green2\\blue0;\\red0\\green0\\blue3;");
    reader.read(u"\\cf2 b\\cf3 c}", sink, false);
    QCOMPARE(sink.out, QStringLiteral("<#010000>a<#000200>b<#000003>c"));
    QCOMPARE(reader.colors().size(), 4);
}

QTEST_GUILESS_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
