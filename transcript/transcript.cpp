#include "transcript.h"

// One chat line in RTF:
//
//   fragment = *( "\par " / "\b " / "\b0 " / "\cf" dec " " / "\" escaped / char )
//   escaped  = "{" / " " / "}" / "\" / ";" / DIGIT
//   char     = any character but the escaped ones, copied as it is (line breaks and characters
//              outside code page 1252 included)
//   dec      = plain decimal, no sign, no leading zeros
//
// Fragments follow each other in the document's body with nothing between them, so bold and
// colour set in one line stay in force into the next. The colour table has at most 32,768 entries;
// entry 0 (black) is the empty first entry of the document's table, that is the view's default
// text colour. Colour numbers stay valid for the whole body, so a fragment never needs rewriting;
// only Clear Window starts the table again.

#include "hexdigit.h"
#include "markup.h"
#include "richtextview.h"

namespace murmelo::transcript {

namespace {

const QString BlackEntry = QStringLiteral("\\red0\\green0\\blue0;");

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

// The leading hexadecimal digits of a pair; none reads 0.
int readPair(QStringView pair)
{
    int value = 0;
    for (QChar c : pair) {
        const int digit = hexDigitValue(c.unicode());
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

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

Transcript::Transcript()
{
    ResetColorTable();
}

QString Transcript::MarkupToRtf(const QString &markup)
{
    const qsizetype n = markup.size();
    // Written in place: no piece of markup gives more than 4.5 characters of RTF for each of its
    // own (a colour code cut short by the end of the line, "\cf32767 " for two characters).
    QString rtf(n * 5 + 8, Qt::Uninitialized);
    QChar *const begin = rtf.data();
    QChar *out = begin;
    auto put = [&out](QStringView text) {
        for (QChar c : text)
            *out++ = c;
    };
    qsizetype p = 0;
    while (p < n) {
        const QChar c = markup.at(p);
        if (c != markup::CodeMarkChar) {
            if (needsEscape(c))
                *out++ = u'\\';
            *out++ = c;
            ++p;
            continue;
        }
        const QChar letter = p + 1 < n ? markup.at(p + 1) : QChar();
        switch (letter.unicode()) {
        case u'C': {
            put(u"\\cf");
            const int index = colorIndex(QStringView(markup).mid(p + 2, 6));
            char16_t digits[8];
            int count = 0;
            int value = index;
            do {
                digits[count++] = char16_t(u'0' + value % 10);
                value /= 10;
            } while (value > 0);
            while (count > 0)
                *out++ = QChar(digits[--count]);
            *out++ = u' ';
            p += 8;
            break;
        }
        case u'B':
            put(u"\\b ");
            p += 2;
            break;
        case u'b':
            put(u"\\b0 ");
            p += 2;
            break;
        case u'<':
            put(u"\\par ");
            p += 2;
            break;
        default:
            // An unknown letter, or the mark at the very end: both dropped.
            p += 2;
            break;
        }
    }
    rtf.resize(out - begin);
    return rtf;
}

QString Transcript::ColorIndex(const QString &sixChars)
{
    return QString::number(colorIndex(sixChars));
}

int Transcript::colorIndex(QStringView s)
{
    // mid() gives a shorter or empty pair when the text ends early.
    const int red = readPair(s.mid(0, 2));
    const int green = readPair(s.mid(2, 2));
    const int blue = readPair(s.mid(4, 2));
    QString entry;
    entry.reserve(28);
    entry.append(u"\\red");
    appendDecimal(entry, red);
    entry.append(u"\\green");
    appendDecimal(entry, green);
    entry.append(u"\\blue");
    appendDecimal(entry, blue);
    entry.append(u';');

    const auto found = m_colorIndex.constFind(entry);
    if (found != m_colorIndex.cend())
        return found.value();
    if (m_colorTable.size() >= MaxColors)
        return 0; // A full table shows further new colours in the default colour.
    const int index = int(m_colorTable.size());
    m_colorTable.append(entry);
    m_colorIndex.insert(entry, index);
    m_colorTableRtf.append(entry);
    return index;
}

void Transcript::ResetColorTable()
{
    m_colorTable = {BlackEntry};
    m_colorIndex.clear();
    m_colorIndex.insert(BlackEntry, 0);
    m_colorTableRtf.clear();
}

Addition Transcript::AppendChat(const QString &line)
{
    // The fragment first, so that the colours first seen in this line are in the table.
    const qsizetype before = m_colorTableRtf.size();
    QString fragment = MarkupToRtf(line);
    return {m_colorTableRtf.mid(before), std::move(fragment)};
}

QString Transcript::document(QStringView body) const
{
    return platform::rtf::document(m_colorTableRtf, body);
}

} // namespace murmelo::transcript
