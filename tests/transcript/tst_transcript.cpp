#include "memoryrichtextview.h"
#include "transcript.h"

#include "markup.h"
#include "richtextview.h"
#include "window.h"

#include <QTest>

using murmelo::markup::CodeMarkChar;
using murmelo::testing::MemoryRichTextView;
using murmelo::transcript::Transcript;

namespace {

const QString Header = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 MS Sans "
    "Serif;}}{\\colortbl;");
const QString Middle = QStringLiteral("}\\f0\\fs8\\cf0\\b0 ");

// Markup with "~" standing for the code mark, so the table rows stay readable.
QString M(QString text)
{
    return text.replace(u'~', CodeMarkChar);
}

class FakeWindow : public murmelo::platform::Window
{
public:
    QString Caption() const override { return {}; }
    void setCaption(const QString &) override {}
    bool Enabled() const override { return enabled; }
    void SetFocus() override { ++focusCalls; }

    bool enabled = true;
    int focusCalls = 0;
};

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
    void emptyLineStillRenders();
    void clearWindow();
    void fullTableGivesDefaultColour();
    void changeMovesCaretAndFocus();
};

void TestTranscript::workedExample()
{
    Transcript t;
    MemoryRichTextView view;
    t.attach(&view, nullptr);
    t.AppendChat(M("~<~B~CFF0000guest7~b: ~C0000FFsee you at 9"));

    const QString fragment =
        QStringLiteral("\\par \\b \\cf1 guest\\7\\b0 :\\ \\cf2 see\\ you\\ at\\ \\9");
    QCOMPARE(t.ChatBody, fragment);
    QCOMPARE(t.ColorTable, (QList<QString>{QStringLiteral("\\red0\\green0\\blue0;"),
                                           QStringLiteral("\\red255\\green0\\blue0;"),
                                           QStringLiteral("\\red0\\green0\\blue255;")}));
    QCOMPARE(t.ColorTableRtf(), QStringLiteral("\\red255\\green0\\blue0;\\red0\\green0\\blue255;"));
    const QString document = Header +
                             QStringLiteral("\\red255\\green0\\blue0;\\red0\\green0\\blue255;") +
                             Middle + fragment + QStringLiteral("}");
    QCOMPARE(view.TextRTF(), document);
    QCOMPARE(t.document(), document);
}

void TestTranscript::markupToRtf_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QStringList>("newEntries");

    QTest::newRow("empty") << QString() << QString() << QStringList();
    QTest::newRow("codes") << M("~<~B~b") << QStringLiteral("\\par \\b \\b0 ") << QStringList();
    QTest::newRow("trailing mark") << M("ab~") << QStringLiteral("ab") << QStringList();
    QTest::newRow("unknown letter dropped") << M("~xy") << QStringLiteral("y") << QStringList();
    QTest::newRow("mark mark B") << M("~~B") << QStringLiteral("B") << QStringList();
    QTest::newRow("lower-case c is no colour")
        << M("~c1A") << QStringLiteral("\\1A") << QStringList();
    QTest::newRow("short colour at end")
        << M("~CF") << QStringLiteral("\\cf1 ") << QStringList{"\\red15\\green0\\blue0;"};
    QTest::newRow("no colour digits at end")
        << M("~C") << QStringLiteral("\\cf0 ") << QStringList();
    QTest::newRow("non-hex reads black")
        << M("~CGG0000x") << QStringLiteral("\\cf0 x") << QStringList();
    QTest::newRow("reading stops at non-hex")
        << M("~C1G2 A0") << QStringLiteral("\\cf1 ") << QStringList{"\\red1\\green2\\blue160;"};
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
    QCOMPARE(t.ColorTable.mid(1), newEntries);
    QCOMPARE(t.ChatBody, QString()); // only AppendChat adds to the body
}

void TestTranscript::colourReusedInEitherCase()
{
    Transcript t;
    QCOMPARE(t.ColorIndex("ff8000"), QStringLiteral("1"));
    QCOMPARE(t.ColorIndex("00FF00"), QStringLiteral("2"));
    QCOMPARE(t.ColorIndex("FF8000"), QStringLiteral("1"));
    QCOMPARE(t.ColorIndex("Ff8000"), QStringLiteral("1"));
    QCOMPARE(t.ColorIndex("000000"), QStringLiteral("0"));
    QCOMPARE(t.ColorTable.size(), 3);
}

void TestTranscript::linesFollowEachOtherUngrouped()
{
    Transcript t;
    MemoryRichTextView view;
    t.attach(&view, nullptr);
    t.AppendChat(M("~B~C00FF00bold green"));
    t.AppendChat(M("still"));
    // Nothing closes or resets the first line's bold and colour: the second inherits them.
    QCOMPARE(t.ChatBody, QStringLiteral("\\b \\cf1 bold\\ greenstill"));
    QVERIFY(view.TextRTF().endsWith(QStringLiteral("\\b \\cf1 bold\\ greenstill}")));
}

void TestTranscript::emptyLineStillRenders()
{
    Transcript t;
    MemoryRichTextView view;
    t.attach(&view, nullptr);
    t.AppendChat(M("~<hi"));
    const QString before = view.TextRTF();
    t.AppendChat(QString());
    QCOMPARE(view.writes, 2);
    QCOMPARE(view.TextRTF(), before);
}

void TestTranscript::clearWindow()
{
    Transcript t;
    MemoryRichTextView view;
    t.attach(&view, nullptr);
    t.AppendChat(M("~CFF0000a~C00FF00b"));
    t.mnuChatClear_Click();
    QCOMPARE(t.ChatBody, QString());
    QCOMPARE(t.ColorTable, QList<QString>{QStringLiteral("\\red0\\green0\\blue0;")});
    QCOMPARE(view.Text(), QStringLiteral("< Window Cleared >"));

    t.AppendChat(M("~C00FF00c"));
    QCOMPARE(t.ChatBody, QStringLiteral("\\cf1 c"));
    QCOMPARE(view.Text(), QString()); // the notice is gone with the next line
    QCOMPARE(view.TextRTF(),
             Header + QStringLiteral("\\red0\\green255\\blue0;") + Middle + "\\cf1 c}");
}

void TestTranscript::fullTableGivesDefaultColour()
{
    Transcript t;
    for (int i = 1; i < Transcript::MaxColors; ++i)
        QCOMPARE(t.ColorIndex(QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('0'))),
                 QString::number(i));
    QCOMPARE(t.ColorTable.size(), Transcript::MaxColors);

    QCOMPARE(t.MarkupToRtf(M("~CFFFFFFx")), QStringLiteral("\\cf0 x"));
    QCOMPARE(t.ColorTable.size(), Transcript::MaxColors);
    QCOMPARE(t.ColorIndex("007FFF"), QStringLiteral("32767"));
    QCOMPARE(t.ColorIndex("000001"), QStringLiteral("1"));
}

void TestTranscript::changeMovesCaretAndFocus()
{
    Transcript t;
    MemoryRichTextView view;
    FakeWindow window;
    t.attach(&view, &window);
    QObject::connect(&view, &murmelo::platform::RichTextView::Change, &view,
                     [&t] { t.rtfChat_Change(); });

    t.mnuChatClear_Click();
    QCOMPARE(view.selStart, int(QStringLiteral("< Window Cleared >").size()));
    QCOMPARE(window.focusCalls, 1);

    window.enabled = false;
    t.mnuChatClear_Click();
    QCOMPARE(window.focusCalls, 1);
}

QTEST_GUILESS_MAIN(TestTranscript)
#include "tst_transcript.moc"
