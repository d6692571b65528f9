#include "transcript.h"

// The transcript document, rebuilt in full for the view after every line:
//
//   document = PROLOG colours MIDDLE body "}"
//   PROLOG   = "{\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fnil\fprq2\fcharset0 MS Sans
//               Serif;}}{\colortbl;"
//   colours  = *( "\red" dec "\green" dec "\blue" dec ";" )   ; entries 1.. of the colour table
//   MIDDLE   = "}\f0\fs8\cf0\b0 "
//   body     = *fragment                ; one per line, in arrival order, nothing between them
//   fragment = *( "\par " / "\b " / "\b0 " / "\cf" dec " " / "\" escaped / char )
//   escaped  = "{" / " " / "}" / "\" / ";" / DIGIT
//   char     = any character but the escaped ones, copied as it is (line breaks and characters
//              outside code page 1252 included)
//   dec      = plain decimal, no sign, no leading zeros
//
// The colour table has at most 32,768 entries; entry 0 (black) is the empty first entry of the
// document's table, that is the view's default text colour. Colour numbers stay valid for the
// whole body, so fragments never need rewriting; only Clear Window starts the table again.

#include "markup.h"
#include "richtextview.h"
#include "window.h"

#include <climits>

namespace murmelo::transcript {

namespace {

const QString Prolog = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 MS Sans "
    "Serif;}}{\\colortbl;");
const QString Middle = QStringLiteral("}\\f0\\fs8\\cf0\\b0 ");
const QString Tail = QStringLiteral("}");
const QString BlackEntry = QStringLiteral("\\red0\\green0\\blue0;");
const QString ClearedNotice = QStringLiteral("< Window Cleared >");

bool needsEscape(QChar c)
{
    switch (c.unicode()) {
    case u'{':
    case u' ':
    case u'}':
    case u'\\':
    case u';':
        return true;
    default:
        return c.unicode() >= u'0' && c.unicode() <= u'9';
    }
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The leading hexadecimal digits of a pair; none reads 0.
int readPair(QStringView pair)
{
    int value = 0;
    for (QChar c : pair) {
        const int digit = hexDigit(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

Transcript::Transcript()
{
    ResetColorTable();
}

void Transcript::attach(platform::RichTextView *view, platform::Window *mainWindow)
{
    m_view = view;
    m_mainWindow = mainWindow;
    // A view seen for the first time has none of our body yet.
    ++m_epoch;
    m_bodyGiven = 0;
    m_colorsGiven = 0;
}

QString Transcript::MarkupToRtf(const QString &markup)
{
    const qsizetype n = markup.size();
    QString rtf;
    rtf.reserve(n + n / 2 + 8);
    qsizetype p = 0;
    while (p < n) {
        const QChar c = markup.at(p);
        if (c != markup::CodeMarkChar) {
            if (needsEscape(c))
                rtf.append(u'\\');
            rtf.append(c);
            ++p;
            continue;
        }
        const QChar letter = p + 1 < n ? markup.at(p + 1) : QChar();
        switch (letter.unicode()) {
        case u'C':
            rtf.append(u"\\cf");
            rtf.append(ColorIndex(markup.mid(p + 2, 6)));
            rtf.append(u' ');
            p += 8;
            break;
        case u'B':
            rtf.append(u"\\b ");
            p += 2;
            break;
        case u'b':
            rtf.append(u"\\b0 ");
            p += 2;
            break;
        case u'<':
            rtf.append(u"\\par ");
            p += 2;
            break;
        default:
            // An unknown letter, or the mark at the very end: both dropped.
            p += 2;
            break;
        }
    }
    return rtf;
}

QString Transcript::ColorIndex(const QString &sixChars)
{
    return QString::number(colorIndex(sixChars));
}

namespace {
// Plain decimal, 0..255, without the allocations of QString::number.
void appendDecimal(QString &out, int value)
{
    if (value >= 100)
        out.append(QChar(u'0' + value / 100));
    if (value >= 10)
        out.append(QChar(u'0' + value / 10 % 10));
    out.append(QChar(u'0' + value % 10));
}
} // namespace

int Transcript::colorIndex(const QString &sixChars)
{
    const QStringView s(sixChars);
    const int red = readPair(s.mid(0, 2));
    const int green = readPair(s.size() > 2 ? s.mid(2, 2) : QStringView());
    const int blue = readPair(s.size() > 4 ? s.mid(4, 2) : QStringView());
    QString entry;
    entry.reserve(28);
    entry.append(u"\\red");
    appendDecimal(entry, red);
    entry.append(u"\\green");
    appendDecimal(entry, green);
    entry.append(u"\\blue");
    appendDecimal(entry, blue);
    entry.append(u';');

    if (m_colorIndex.size() != ColorTable.size()) {
        // ColorTable was changed directly; index it again.
        m_colorIndex.clear();
        for (qsizetype i = ColorTable.size() - 1; i >= 0; --i)
            m_colorIndex.insert(ColorTable.at(i), int(i));
    }
    const auto found = m_colorIndex.constFind(entry);
    if (found != m_colorIndex.cend())
        return found.value();
    if (ColorTable.size() >= MaxColors)
        return 0; // A full table shows further new colours in the default colour.
    const int index = int(ColorTable.size());
    ColorTable.append(entry);
    m_colorIndex.insert(entry, index);
    return index;
}

void Transcript::ResetColorTable()
{
    ColorTable = {BlackEntry};
    m_colorIndex.clear();
    m_colorIndex.insert(BlackEntry, 0);
    m_colorTableRtf.clear();
    m_colorTableRtfEntries = 1;
    ++m_epoch;
}

void Transcript::syncColorCache() const
{
    if (m_colorTableRtfEntries > ColorTable.size()) {
        m_colorTableRtf.clear();
        m_colorTableRtfEntries = 1;
    }
    for (qsizetype i = qMax<qsizetype>(1, m_colorTableRtfEntries); i < ColorTable.size(); ++i)
        m_colorTableRtf.append(ColorTable.at(i));
    m_colorTableRtfEntries = qMax<qsizetype>(1, ColorTable.size());
}

QString Transcript::ColorTableRtf() const
{
    syncColorCache();
    return m_colorTableRtf;
}

QString Transcript::document() const
{
    syncColorCache();
    return platform::RtfDocumentParts{Prolog, m_colorTableRtf, Middle, ChatBody, Tail, m_epoch}
        .document();
}

void Transcript::AppendChat(const QString &line)
{
    // First, so that colours first seen in this line are in the table the document carries.
    ChatBody.append(MarkupToRtf(line));
    render();
}

void Transcript::render()
{
    if (!m_view)
        return;
    syncColorCache();
    if (ChatBody.size() < m_bodyGiven || ColorTable.size() < m_colorsGiven)
        ++m_epoch;
    m_bodyGiven = ChatBody.size();
    m_colorsGiven = ColorTable.size();
    // Views hold views of our strings only for the length of the call, so nothing shares
    // ChatBody and appending to it never copies it.
    m_view->setTextRTFParts({Prolog, m_colorTableRtf, Middle, ChatBody, Tail, m_epoch});
}

void Transcript::mnuChatClear_Click()
{
    ResetColorTable();
    ChatBody = QString();
    ++m_epoch;
    m_bodyGiven = 0;
    m_colorsGiven = 0;
    if (m_view)
        m_view->setText(ClearedNotice);
}

void Transcript::rtfChat_Change()
{
    if (!m_view)
        return;
    m_view->setSelStart(int(qMin<qsizetype>(m_view->textLength(), INT_MAX)));
    if (m_mainWindow && m_mainWindow->Enabled())
        m_mainWindow->SetFocus();
}

} // namespace murmelo::transcript
