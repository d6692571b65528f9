/*
 * Tests for Transcript, which turns chat markup into RTF fragments and keeps the colour table they
 * refer to. They cover a worked line, a table of markup cases, case-blind colour reuse, lines
 * inheriting each other's state, empty lines, Clear, a full colour table, and the heap not growing
 * per line. A whole document is Header, the colour entries after black, Middle, the body and a
 * closing brace, as the worked example spells out.
 */
#include "transcript.h"

#include "markup.h"

#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// From AddressSanitizer's allocator interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using murmelo::markup::CodeMarkChar;
using murmelo::transcript::Transcript;

namespace {

// Ends inside the colour table, after the empty first entry that stands for black.
const QString Header = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 MS Sans "
    "Serif;}}{\\colortbl;");
const QString Middle = QStringLiteral("}\\f0\\fs8\\cf0\\b0 ");

// Bytes the heap holds for the program right now.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the sanitizer's own count of live bytes is read.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks is the total size of the chunks malloc has handed out and not yet freed.
    return qint64(mallinfo2().uordblks);
#endif
}

// Markup with "~" standing for the code mark, so the table rows stay readable.
QString M(QString text)
{
    return text.replace(u'~', CodeMarkChar);
}

} // namespace

class TestTranscript : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void markupToRtf_data();
    void markupToRtf();
    void colourReusedInEitherCase();
    void linesFollowEachOtherUngrouped();
    void emptyLineAddsNothing();
    void clearWindow();
    void fullTableGivesDefaultColour();
    void keepsNoCopyOfTheDocument();
};

void TestTranscript::workedExample()
{
    Transcript t;
    const auto added = t.AppendChat(M("~<~B~CFF0000guest7~b: ~C0000FFsee you at 9"));

    const QString fragment =
        QStringLiteral("\\par \\b \\cf1 guest\\7\\b0 :\\ \\cf2 see\\ you\\ at\\ \\9");
    QCOMPARE(added.fragment, fragment);
    QCOMPARE(added.colours, QStringLiteral("\\red255\\green0\\blue0;\\red0\\green0\\blue255;"));
    // Entry 0 is black from the start, and ColorTableRtf leaves it out.
    QCOMPARE(t.ColorTable(), (QList<QString>{QStringLiteral("\\red0\\green0\\blue0;"),
                                             QStringLiteral("\\red255\\green0\\blue0;"),
                                             QStringLiteral("\\red0\\green0\\blue255;")}));
    QCOMPARE(t.ColorTableRtf(), QStringLiteral("\\red255\\green0\\blue0;\\red0\\green0\\blue255;"));
    const QString document = Header +
                             QStringLiteral("\\red255\\green0\\blue0;\\red0\\green0\\blue255;") +
                             Middle + fragment + QStringLiteral("}");
    QCOMPARE(t.document(fragment), document);
}

void TestTranscript::markupToRtf_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QStringList>("newEntries");

    QTest::newRow("empty") << QString() << QString() << QStringList();
    QTest::newRow("codes") << M("~<~B~b") << QStringLiteral("\\par \\b \\b0 ") << QStringList();
    QTest::newRow("trailing mark") << M("ab~") << QStringLiteral("ab") << QStringList();
    // An unknown letter after the mark is dropped along with the mark.
    QTest::newRow("unknown letter dropped") << M("~xy") << QStringLiteral("y") << QStringList();
    QTest::newRow("mark mark B") << M("~~B") << QStringLiteral("B") << QStringList();
    // Lowercase c is no code, so "1" is escaped as a digit and "A" kept.
    QTest::newRow("lower-case c is no colour")
        << M("~c1A") << QStringLiteral("\\1A") << QStringList();
    QTest::newRow("short colour at end")
        << M("~CF") << QStringLiteral("\\cf1 ") << QStringList{"\\red15\\green0\\blue0;"};
    QTest::newRow("no colour digits at end")
        << M("~C") << QStringLiteral("\\cf0 ") << QStringList();
    QTest::newRow("non-hex reads black")
        << M("~CGG0000x") << QStringLiteral("\\cf0 x") << QStringList();
    // Digits are read in pairs: "1G", "2 " and "A0" give 1, 2 and 160, each pair stopping at its
    // first non-hex character.
    QTest::newRow("reading stops at non-hex")
        << M("~C1G2 A0") << QStringLiteral("\\cf1 ") << QStringList{"\\red1\\green2\\blue160;"};
    // The blank stops the first pair before its F, so it reads 0 and the colour is black, entry 0.
    QTest::newRow("blank before digit reads 0")
        << M("~C F0000") << QStringLiteral("\\cf0 ") << QStringList();
    QTest::newRow("lower-case digits")
        << M("~Cff8000") << QStringLiteral("\\cf1 ") << QStringList{"\\red255\\green128\\blue0;"};
    QTest::newRow("six characters consumed, a mark among them")
        << M("~C12~B34x") << QStringLiteral("\\cf1 x") << QStringList{"\\red18\\green0\\blue52;"};
    QTest::newRow("digits and blanks escaped")
        << QStringLiteral("a 1;{}\\0") << QStringLiteral("a\\ \\1\\;\\{\\}\\\\\\0")
        << QStringList();
    QTest::newRow("other punctuation as is")
        << QStringLiteral(":,.!?'\"-") << QStringLiteral(":,.!?'\"-") << QStringList();
    QTest::newRow("line breaks and wide characters as is")
        << QStringLiteral("\u00e9\u20ac\r\n\u65e5") << QStringLiteral("\u00e9\u20ac\r\n\u65e5")
        << QStringList();
}

void TestTranscript::markupToRtf()
{
    QFETCH(QString, markup);
    QFETCH(QString, rtf);
    QFETCH(QStringList, newEntries);

    Transcript t;
    QCOMPARE(t.MarkupToRtf(markup), rtf);
    // mid(1) skips black, which is always entry 0.
    QCOMPARE(t.ColorTable().mid(1), newEntries);
}

void TestTranscript::colourReusedInEitherCase()
{
    Transcript t;
    QCOMPARE(t.ColorIndex("ff8000"), QStringLiteral("1"));
    QCOMPARE(t.ColorIndex("00FF00"), QStringLiteral("2"));
    // The same colour in any letter case finds entry 1 again; 000000 is black, entry 0.
    QCOMPARE(t.ColorIndex("FF8000"), QStringLiteral("1"));
    QCOMPARE(t.ColorIndex("Ff8000"), QStringLiteral("1"));
    QCOMPARE(t.ColorIndex("000000"), QStringLiteral("0"));
    QCOMPARE(t.ColorTable().size(), 3);
}

void TestTranscript::linesFollowEachOtherUngrouped()
{
    Transcript t;
    const auto first = t.AppendChat(M("~B~C00FF00bold green"));
    const auto second = t.AppendChat(M("still"));
    // Nothing closes or resets the first line's bold and colour: the second inherits them.
    QCOMPARE(first.fragment + second.fragment, QStringLiteral("\\b \\cf1 bold\\ greenstill"));
    QCOMPARE(second.colours, QString()); // no colour of its own
}

// An empty line after text gives no fragment and no colour entries.
void TestTranscript::emptyLineAddsNothing()
{
    Transcript t;
    t.AppendChat(M("~<hi"));
    const auto added = t.AppendChat(QString());
    QCOMPARE(added.fragment, QString());
    QCOMPARE(added.colours, QString());
}

void TestTranscript::clearWindow()
{
    Transcript t;
    t.AppendChat(M("~CFF0000a~C00FF00b"));
    t.Clear();
    // Clear leaves only black, so ColorTableRtf is empty.
    QCOMPARE(t.ColorTable(), QList<QString>{QStringLiteral("\\red0\\green0\\blue0;")});
    QCOMPARE(t.ColorTableRtf(), QString());

    // The first new colour is number 1 again.
    const auto added = t.AppendChat(M("~C00FF00c"));
    QCOMPARE(added.fragment, QStringLiteral("\\cf1 c"));
    QCOMPARE(added.colours, QStringLiteral("\\red0\\green255\\blue0;"));
    QCOMPARE(t.document(added.fragment),
             Header + QStringLiteral("\\red0\\green255\\blue0;") + Middle + "\\cf1 c}");
}

void TestTranscript::fullTableGivesDefaultColour()
{
    Transcript t;
    // Fills entries 1 to MaxColors - 1 with the colours 000001 upwards, each getting its own
    // number.
    for (int i = 1; i < Transcript::MaxColors; ++i)
        QCOMPARE(t.ColorIndex(QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('0'))),
                 QString::number(i));
    QCOMPARE(t.ColorTable().size(), Transcript::MaxColors);

    // With the table full a new colour falls back to \cf0 and is not added.
    QCOMPARE(t.MarkupToRtf(M("~CFFFFFFx")), QStringLiteral("\\cf0 x"));
    QCOMPARE(t.ColorTable().size(), Transcript::MaxColors);
    // Lookups still find old entries: i = 32767 was written as "007fff" and is found in uppercase.
    QCOMPARE(t.ColorIndex("007FFF"), QStringLiteral("32767"));
    QCOMPARE(t.ColorIndex("000001"), QStringLiteral("1"));
}

void TestTranscript::keepsNoCopyOfTheDocument()
{
    // The view keeps the one copy of the transcript's RTF; the transcript keeps only its colour
    // table, so a day of chat costs it nothing per line.
    Transcript t;
    const QString line = M("~<~B~CFF0000guest7~b: ~C0000FF") + QString(90, u'x');
    t.AppendChat(line);
    // The baseline is taken after one line, so the colours it adds are not counted.
    const qint64 before = heapInUse();
    for (int i = 0; i < 20000; ++i)
        t.AppendChat(line);
    // 20,000 lines are over 2,000,000 characters of RTF, 4 MB as text.
    QVERIFY2(heapInUse() - before < 64 * 1024, qPrintable(QString::number(heapInUse() - before)));
}

QTEST_GUILESS_MAIN(TestTranscript)
#include "tst_transcript.moc"
