/*
 * Qt Test cases for RtfView, checking that RTF set whole, appended line by line, or appended in
 * bursts ends up with the same text, formatting and split into blocks. Hostile input must come
 * back unchanged from TextRTF, the view must emit Change and DblClick, keep the newest line in
 * sight, and survive its widget or itself being deleted first. describe renders a document as
 * tagged text, so documents built in different ways can be compared as strings. joinedCopy and
 * visualLines let the wrapping of a paragraph held in many blocks be compared with a one-block
 * reference in a QPlainTextEdit.
 */
#include "rtfview.h"

#include "markup.h"
#include "transcript.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

using murmelo::markup::CodeMarkChar;
using murmelo::platform::RtfView;
using murmelo::transcript::Transcript;

namespace {

// Turns "~" into the code mark, so markup literals in the tests stay readable.
QString M(QString text)
{
    return text.replace(u'~', CodeMarkChar);
}

// "@" and "#" stand for a lone high and low surrogate, which no literal may hold.
QString withSurrogates(QString text)
{
    return text.replace(u'@', QChar(0xD800)).replace(u'#', QChar(0xDC00));
}

const QString HostileAlphabet =
    withSurrogates(QStringLiteral("{}{}\\\\\\ ;0123456789-'*abcbinfsucpar\r\n\ufdd0@\u2029"));

// Fragments with no size of their own take the document's default, so both cases compare as the
// same number.
qreal effectivePointSize(const QTextDocument &document, const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                          : document.defaultFont().pointSizeF();
}

// The content as text with its formatting: "<" b for bold, #rrggbb for a colour of its own ">"
// before each change of format, "^" where a paragraph or line ends. Fragments of equal format are
// merged, a line break shows no format, and a paragraph held as several blocks reads as one, so
// how the text was inserted does not show.
QString describe(const QTextDocument &document)
{
    QString out;
    // Starts as a value no real tag can equal, so the first visible character always gets a tag.
    QString last = QStringLiteral("none");
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A continuation block adds no "^", so a paragraph split over several blocks reads as one.
        if (block != document.begin() && !RtfView::continuesParagraph(block))
            out += u'^';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QString tag = QStringLiteral("<");
            if (format.fontWeight() >= QFont::Bold)
                tag += u'b';
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                tag += format.foreground().color().name();
            // For bold red at 9 points the tag is "<b#ff0000@9>"; black text has no foreground
            // property and so carries no colour.
            tag += QStringLiteral("@%1>").arg(effectivePointSize(document, format));
            for (QChar c : fragment.text()) {
                // A line separator leaves last unchanged, so the text after it is tagged again
                // only if its format differs.
                if (c == QChar::LineSeparator) {
                    out += u'^';
                    continue;
                }
                // Tags appear only where the format changes, which merges neighbouring fragments
                // of equal format.
                if (tag != last)
                    out += tag;
                last = tag;
                out += c;
            }
        }
    }
    return out;
}

// A chat line of the kinds peers send, with now and then something odd in it.
QString randomLine(QRandomGenerator &random, int n)
{
    // The colour of the name and the colour of the text are picked independently from the same
    // five.
    static const QStringList colours = {"FF0000", "0000FF", "008000", "800080", "000000"};
    const QString name = colours.at(random.bounded(colours.size()));
    const QString text = colours.at(random.bounded(colours.size()));
    // A new line, bold, a coloured user name, bold off, then text in braces, a backslash, a
    // semicolon and digits, all of which the RTF must escape.
    QString line = M("~<~B~C") + name + QStringLiteral("user%1").arg(random.bounded(4)) +
                   M("~b: ~C") + text + QStringLiteral("line %1 {a} \\b; 1,2.").arg(n);
    // bounded(8) gives 0 to 7, so each odd case comes about once in eight lines and half of all
    // lines stay plain.
    switch (random.bounded(8)) {
    case 0:
        // A random 24-bit colour as six zero-padded hex digits, for example 0x00ab12 gives
        // "00ab12", so the colour table keeps growing.
        line += M("~C") +
                QStringLiteral("%1").arg(random.bounded(0x1000000), 6, 16, QLatin1Char('0')) +
                QStringLiteral("new colour");
        break;
    case 1:
        // Bold is left on at the end of the line, so the next line inherits it.
        line += M("~Bstays bold");
        break;
    case 2:
        // A raw CR LF inside the text, then non-ASCII letters.
        line += QStringLiteral("\r\nbroken \u65e5\u00e9");
        break;
    case 3:
        // A lone code mark at the very end of the line.
        line += M("~");
        break;
    default:
        break;
    }
    return line;
}

// A copy of the document with every paragraph in one block, as a view that never cuts would hold.
std::unique_ptr<QTextDocument> joinedCopy(const QTextDocument &document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    // The copy gets the source's default font, so sizes and wrapping match.
    copy->setDefaultFont(document.defaultFont());
    // QPlainTextEdit::setDocument needs a QPlainTextDocumentLayout.
    copy->setDocumentLayout(new QPlainTextDocumentLayout(copy.get()));
    QList<int> separators;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        if (RtfView::continuesParagraph(block))
            separators.append(block.position() - 1);
    }
    QTextCursor cursor(copy.get());
    // Deleting from the end keeps the earlier positions valid. With separators at 10 and 20,
    // deleting 10 first would move the other to 19.
    for (auto it = separators.crbegin(); it != separators.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.deleteChar();
    }
    return copy;
}

// The text of every line on screen, in order.
QStringList visualLines(const QPlainTextEdit &edit)
{
    QStringList lines;
    const QTextDocument *document = edit.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Asking for the bounding rect makes the plain layout lay the block out, so its
        // QTextLayout has lines to read.
        document->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            lines << block.text().mid(layout->lineAt(i).textStart(),
                                      layout->lineAt(i).textLength());
    }
    return lines;
}

} // namespace

class TestRtfView : public QObject
{
    Q_OBJECT

private slots:
    void coloursAndBoldOnTheRightCharacters();
    void nothingSmallerThanTheDefaultFont();
    void hostileDocuments_data();
    void hostileDocuments();
    void hostileBodyInParts();
    void fastPathMatchesFullRead();
    void burstSharesBlocksAsLinesDo();
    void plainTextAndItsRtf();
    void signals_();
    void newestLineInSight();
    void widgetAndViewDieInEitherOrder();
    void endlessParagraphReadsAndWrapsAsOne();
};

void TestRtfView::coloursAndBoldOnTheRightCharacters()
{
    RtfView view;
    view.setTextRTF(QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil MS Sans Serif;}}{\\colortbl;\\red255\\green0\\blue0;"
        "\\red0\\green0\\blue255;}\\f0\\fs8\\cf0\\b0 \\par \\b \\cf1 guest\\7\\b0 :\\ \\cf2 "
        "see\\ you\\par \\b \\cf0 >\\ x}"));
    const QString size = QString::number(view.document()->defaultFont().pointSizeF());
    // \cf0 adds no colour, so "> x" carries only bold; the leading "^" comes from the empty first
    // paragraph.
    QCOMPARE(describe(*view.document()),
             QStringLiteral("^<b#ff0000@%1>guest7<#ff0000@%1>: <#0000ff@%1>see you^<b@%1>> x")
                 .arg(size));
    QCOMPARE(view.Text(), QStringLiteral("\nguest7: see you\n> x"));
    QCOMPARE(view.textLength(), view.Text().size());
}

void TestRtfView::nothingSmallerThanTheDefaultFont()
{
    RtfView view;
    // \fs8 and \fs2 (4 and 1 points) are raised to the default size; \fs200 keeps its 100 points.
    view.setTextRTF(QStringLiteral("{\\rtf1\\fs8 small\\fs2 tiny\\par\\fs200 big}"));
    const QTextDocument &document = *view.document();
    const qreal base = QApplication::font().pointSizeF();
    QVERIFY(base > 0);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const bool big = it.fragment().text() == QStringLiteral("big");
            QCOMPARE(effectivePointSize(document, it.fragment().charFormat()), big ? 100.0 : base);
        }
    }
    QCOMPARE(view.Text(), QStringLiteral("smalltiny\nbig"));
}

void TestRtfView::hostileDocuments_data()
{
    QTest::addColumn<QString>("document");

    // 100000 groups opened and never closed.
    QTest::newRow("deep nesting") << QString(100000, u'{') + QStringLiteral("x");
    QTest::newRow("deep nesting closed")
        << QString(100000, u'{') + QStringLiteral("x") + QString(100000, u'}') + "y";
    QTest::newRow("huge numbers") << QStringLiteral(
        "{\\rtf1{\\colortbl;\\red99999999999999999999;}\\cf99999999999999999 a"
        "\\fs99999999999999999 b\\bin99999999999999 c\\u-99999999999 d\\uc9999 e}");
    // A single parameter 200000 digits long.
    QTest::newRow("long parameter") << QStringLiteral("\\cf") + QString(200000, u'9') + " z";
    QTest::newRow("unknown words")
        << QStringLiteral("{\\rtf1\\zork\\plugh42 {\\*\\xyzzy {deep}}\\frotz-7 text}");
    QTest::newRow("long word") << QStringLiteral("\\") + QString(100000, u'a') + " tail";
    QTest::newRow("stray braces") << QStringLiteral("}}}{}}{{\\b}}}x}}}");
    // A colour table of 100000 empty entries, then a reference to entry 70000.
    QTest::newRow("many colour entries")
        << QStringLiteral("{\\colortbl") + QString(100000, u';') + "}\\cf70000 x";
    // Paragraph separator, U+FDD0, U+FDD1, the object character, NUL and lone surrogates as plain
    // text.
    QTest::newRow("frame and object characters")
        << withSurrogates(QStringLiteral("a\ufdd0b\ufdd1c\ufffcd\u2029e\u0000f@g#"));

    Transcript t;
    const QString document =
        t.document(t.AppendChat(M("~<~B~CFF0000guest7~b: ~C0000FFsee you at 9\r\n")).fragment);
    // Prefixes of a real transcript document cut every 7 characters, so the end lands inside
    // groups, control words and parameters.
    for (qsizetype cut = 0; cut < document.size(); cut += 7)
        QTest::addRow("truncated at %d", int(cut)) << document.left(cut);

    // Each seed adds 20000 random characters below 256 and 20000 characters drawn from
    // HostileAlphabet.
    for (quint32 seed : {1u, 2u, 3u}) {
        QRandomGenerator random(seed);
        QString bytes;
        for (int i = 0; i < 20000; ++i)
            bytes += QChar(char16_t(random.bounded(256)));
        QTest::addRow("random bytes %u", seed) << bytes;

        QString tokens;
        for (int i = 0; i < 20000; ++i)
            tokens += HostileAlphabet.at(random.bounded(HostileAlphabet.size()));
        QTest::addRow("random tokens %u", seed) << tokens;
    }
}

void TestRtfView::hostileDocuments()
{
    QFETCH(QString, document);
    RtfView view;
    view.widget()->resize(300, 200);
    view.widget()->show();
    view.setTextRTF(document);
    // Whatever the view made of it, TextRTF must return exactly the string that was set.
    QCOMPARE(view.TextRTF(), document);
    QCOMPARE(view.textLength(), view.Text().size());
    // Moving the cursor to the end and running events makes the view lay out and paint the parsed
    // result.
    view.setSelStart(int(view.textLength()));
    QCoreApplication::processEvents();
}

// The same hostile text arriving line by line as the body of the transcript document.
void TestRtfView::hostileBodyInParts()
{
    QRandomGenerator random(7);
    QString body;
    QString colours;
    RtfView view;
    for (int piece = 0; piece < 300; ++piece) {
        QString fragment;
        // bounded(40) gives 0 to 39, so some pieces are empty.
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            fragment += HostileAlphabet.at(random.bounded(HostileAlphabet.size()));
        QString added;
        // About one piece in ten also adds a colour-table entry.
        if (random.bounded(10) == 0)
            added = QStringLiteral("\\red%1\\green0\\blue0;").arg(random.bounded(256));
        view.appendRtf(added, fragment);
        colours += added;
        body += fragment;
    }
    // The pieces, appended one after another, must give the same RTF as a document built from all
    // entries and the whole body.
    QCOMPARE(view.TextRTF(), murmelo::platform::rtf::document(colours, body));
    RtfView fresh;
    fresh.setTextRTF(view.TextRTF());
    // Reading that RTF whole must give the same text and formats as the appended pieces.
    QCOMPARE(describe(*view.document()), describe(*fresh.document()));
}

void TestRtfView::fastPathMatchesFullRead()
{
    QRandomGenerator random(42);
    Transcript t;
    RtfView view;
    QString body;
    auto append = [&](const QString &line) {
        const auto added = t.AppendChat(line);
        body += added.fragment;
        view.appendRtf(added.colours, added.fragment);
    };
    int n = 0;
    for (; n < 400; ++n)
        append(randomLine(random, n));
    // Ensures the random lines grew the colour table well past its first entries.
    QVERIFY(t.ColorTable().size() > 20);

    auto compareWithFullRead = [&] {
        // The appended RTF must equal the transcript's own whole document, and a fresh view
        // reading it must show the same text and formats.
        QCOMPARE(view.TextRTF(), t.document(body));
        RtfView full;
        full.setTextRTF(t.document(body));
        QCOMPARE(view.Text(), full.Text());
        QCOMPARE(describe(*view.document()), describe(*full.document()));
    };
    compareWithFullRead();

    t.Clear();
    body.clear();
    // Plain text set after Clear; the next appended line must replace it, as checked below.
    view.setText(QStringLiteral("< Window Cleared >"));
    for (; n < 450; ++n)
        append(randomLine(random, n));
    QVERIFY(!view.Text().contains(QStringLiteral("Window Cleared")));
    compareWithFullRead();

    // A document written whole in between is replaced whole by the next line.
    view.setTextRTF(QStringLiteral("{\\rtf1 other}"));
    t.Clear();
    body.clear();
    // n keeps counting, so line numbers stay distinct across the phases.
    append(randomLine(random, n));
    compareWithFullRead();
}

// Where short paragraphs share a block does not depend on how the lines arrive: one by one, in one
// burst, or as a whole document.
void TestRtfView::burstSharesBlocksAsLinesDo()
{
    // Each block's length and whether it continues a paragraph.
    auto blocks = [](const QTextDocument &document) {
        // The length of each block and whether it continues a paragraph.
        QList<std::pair<int, bool>> out;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            out.append({block.length(), RtfView::continuesParagraph(block)});
        return out;
    };
    QRandomGenerator random(3);
    Transcript t;
    RtfView oneByOne;
    RtfView burst;
    QString body;
    for (int n = 0; n < 600; ++n) {
        QString line = randomLine(random, n);
        // Now and then characters the document reads as the end of a block, in the text itself.
        if (n % 50 == 7)
            line += QStringLiteral("x\u2029y");
        if (n % 90 == 11)
            line += QStringLiteral("\ufdd0z");
        const auto added = t.AppendChat(line);
        body += added.fragment;
        // oneByOne presents after every line; burst is given the same lines and never calls
        // present.
        oneByOne.appendRtf(added.colours, added.fragment);
        oneByOne.present();
        burst.appendRtf(added.colours, added.fragment);
    }
    RtfView whole;
    whole.setTextRTF(t.document(body));

    const auto expected = blocks(*oneByOne.document());
    // 600 lines in more than 20 and fewer than 300 blocks: lines share blocks, yet the text is not
    // all in one.
    QVERIFY(expected.size() > 20 && expected.size() < 300); // blocks shared, by several lines
    QCOMPARE(blocks(*burst.document()), expected);
    QCOMPARE(blocks(*whole.document()), expected);
    QCOMPARE(describe(*burst.document()), describe(*oneByOne.document()));
}

void TestRtfView::plainTextAndItsRtf()
{
    RtfView view;
    // RTF syntax, a tab, a newline and non-ASCII characters as plain text, which setText must take
    // literally and TextRTF must escape.
    const QString text = QStringLiteral("< Window Cleared >\n{a}\\b0 \\par\t1;2 \u65e5");
    view.setText(text);
    QCOMPARE(view.Text(), text);
    RtfView reader;
    reader.setTextRTF(view.TextRTF());
    QCOMPARE(reader.Text(), text);
}

void TestRtfView::signals_()
{
    RtfView view;
    QSignalSpy change(&view, &RtfView::Change);
    QSignalSpy doubleClick(&view, &RtfView::DblClick);
    view.setTextRTF(QStringLiteral("{\\rtf1 a}"));
    view.setText(QStringLiteral("b"));
    view.appendRtf(u"", u"c");
    view.appendRtf(u"", u"");
    // One Change each for setTextRTF, setText and both appendRtf calls, the empty one included.
    QCOMPARE(change.count(), 4);
    QCOMPARE(doubleClick.count(), 0);

    view.widget()->show();
    QTest::mouseDClick(view.widget()->viewport(), Qt::LeftButton);
    QCOMPARE(doubleClick.count(), 1);
}

void TestRtfView::newestLineInSight()
{
    Transcript t;
    RtfView view;
    // Every Change moves the cursor to the end of the text.
    connect(&view, &RtfView::Change, &view, [&view] { view.setSelStart(int(view.textLength())); });
    view.widget()->resize(300, 150);
    view.widget()->show();
    QRandomGenerator random(5);
    for (int n = 0; n < 200; ++n) {
        const auto added = t.AppendChat(randomLine(random, n));
        view.appendRtf(added.colours, added.fragment);
    }

    // A burst is shown together, a moment after its last line.
    QTRY_COMPARE(view.widget()->textCursor().position(), view.textLength());
    const QScrollBar *bar = view.widget()->verticalScrollBar();
    // The text must overflow the 150-pixel widget, or being scrolled to the bottom would prove
    // nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(view.textLength(), view.Text().size());
}

void TestRtfView::widgetAndViewDieInEitherOrder()
{
    QWidget window;
    auto *view = new RtfView(&window);
    view->setTextRTF(QStringLiteral("{\\rtf1 kept}"));
    delete view; // the window still shows what the view last gave it
    const auto edits = window.findChildren<QPlainTextEdit *>();
    // Exactly one QPlainTextEdit is left under the window, so deleting the view left its widget in
    // place.
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.first()->toPlainText(), QStringLiteral("kept"));

    RtfView orphan(&window);
    // With its widget gone first, the view must still take every call, and reads give empty text
    // and length 0.
    delete orphan.widget();
    orphan.appendRtf(u"", u"body");
    orphan.setText(QStringLiteral("x"));
    orphan.setSelStart(1);
    QCOMPARE(orphan.Text(), QString());
    QCOMPARE(orphan.textLength(), 0);
}

// Lines without a new-line code all join one paragraph, which the view holds in pieces. None of it
// may show: the text wraps as the one paragraph would at any width, and reads, copies and keeps
// its formats as one.
void TestRtfView::endlessParagraphReadsAndWrapsAsOne()
{
    Transcript t;
    RtfView view;
    auto append = [&](const QString &line) {
        const auto added = t.AppendChat(line);
        view.appendRtf(added.colours, added.fragment);
    };
    view.widget()->resize(300, 200);
    view.widget()->show();

    static const char *const colours[] = {"FF0000", "000000", "0000FF"};
    // Colour 0 is black, which describe shows with no colour.
    static const char *const hexColours[] = {"#ff0000", "", "#0000ff"};
    const QString size = QString::number(view.document()->defaultFont().pointSizeF());
    QRandomGenerator random(11);
    QString expectedText;
    QString expected;
    QString lastTag;
    // Builds the description describe should produce, adding a tag only where the format changes.
    auto run = [&](bool bold, int colour, const QString &text) {
        const QString tag = QStringLiteral("<%1%2@%3>")
                                .arg(bold ? QStringLiteral("b") : QString(),
                                     QLatin1String(hexColours[colour]), size);
        if (tag != lastTag)
            expected += tag;
        lastTag = tag;
        expected += text;
        expectedText += text;
    };
    auto addLines = [&](int count) {
        for (int n = 0; n < count; ++n) {
            const int name = random.bounded(3);
            const int colour = random.bounded(3);
            QString text;
            const int words = 3 + random.bounded(12);
            for (int w = 0; w < words; ++w) {
                // Now and then a word longer than a line, which wraps anywhere.
                const int length = random.bounded(20) == 0 ? 70 : 1 + random.bounded(9);
                for (int i = 0; i < length; ++i)
                    text += QChar(u'a' + random.bounded(26));
                // About one word in four is followed by the line number.
                text += random.bounded(4) == 0 ? QStringLiteral("%1 ").arg(n) : QStringLiteral(" ");
            }
            // No "~<", so each line joins the paragraph already open.
            append(M("~B~C") + colours[name] + QStringLiteral("user%1").arg(name) + M("~b: ~C") +
                   colours[colour] + text);
            // Name in bold in its colour, then ": " not bold in the same colour, then the text in
            // its own colour.
            run(true, name, QStringLiteral("user%1").arg(name));
            run(false, name, QStringLiteral(": "));
            run(false, colour, text);
            // Some lines are shown one by one, the others in bursts.
            if (random.bounded(3) == 0)
                view.present();
        }
        view.present();
    };

    std::unique_ptr<QTextDocument> joined;
    QPlainTextEdit reference;
    // Scroll-bar policies are fixed, so the reference's text width does not change as text is
    // added.
    reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reference.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reference.resize(view.widget()->size());
    reference.show();
    auto compareWithOneParagraph = [&] {
        QCOMPARE(view.Text(), expectedText);
        QCOMPARE(view.textLength(), expectedText.size());
        QCOMPARE(describe(*view.document()), expected);
        // The joined copy must hold the whole text as one block.
        std::unique_ptr<QTextDocument> next = joinedCopy(*view.document());
        QCOMPARE(next->blockCount(), 1);
        reference.setDocument(next.get());
        // The edit does not own a document it is only given, so the previous copy is destroyed
        // only after the reference has switched to the new one.
        joined = std::move(next);
        // Same on-screen lines as the single paragraph: splitting it into blocks must never change
        // where it wraps.
        QCOMPARE(visualLines(*view.widget()), visualLines(reference));
    };

    addLines(300);
    // More than 10 blocks, so the paragraph really is held in pieces.
    QVERIFY(view.document()->blockCount() > 10);
    compareWithOneParagraph();
    // characterCount counts the final paragraph separator, so the end of the text is one less.
    QTRY_COMPARE(view.widget()->textCursor().position(), view.document()->characterCount() - 1);

    // What is copied reads as the one paragraph, whole or in part, as text and as rich text.
    view.widget()->selectAll();
    view.widget()->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedText);
    // HTML is only checked when the platform's clipboard offers it.
    if (QGuiApplication::clipboard()->mimeData()->hasHtml()) {
        QTextDocument pasted;
        pasted.setHtml(QGuiApplication::clipboard()->mimeData()->html());
        QCOMPARE(pasted.toPlainText(), expectedText);
    }
    QTextCursor part(view.document());
    const QTextBlock fourth = view.document()->findBlockByNumber(3);
    part.setPosition(7);
    part.setPosition(fourth.position() + 2, QTextCursor::KeepAnchor);
    view.widget()->setTextCursor(part);
    view.widget()->copy();
    // The 3 removes the separators of the three blocks before the fourth, which the text does not
    // hold. With the fourth block at position 100, the selection ends at text index 99 and copies
    // 92 characters.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             expectedText.mid(7, fourth.position() + 2 - 7 - 3));

    // At another width the paragraph is cut where its lines now start.
    view.widget()->resize(460, 200);
    reference.resize(460, 200);
    // QTRY because the widget lays the text out again only after the resize.
    QTRY_COMPARE(visualLines(*view.widget()), visualLines(reference));
    compareWithOneParagraph();
    addLines(50);
    compareWithOneParagraph();

    // The next paragraph starts on a line of its own.
    append(M("~<next"));
    view.present();
    QVERIFY(view.Text().endsWith(QStringLiteral("\nnext")));
    // Plus one newline and the four letters of "next".
    QCOMPARE(view.textLength(), expectedText.size() + 5);
}

QTEST_MAIN(TestRtfView)
#include "tst_rtfview.moc"
