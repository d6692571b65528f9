#include "rtfreader.h"

#include "codepage1252.h"
#include "hexdigit.h"

#include <algorithm>

// The RTF this reader understands, and how it reads the rest:
//
//   document = *( group / control / text )
//   group    = "{" *( group / control / text ) "}"
//   control  = "\" 1*LETTER [ ["-"] 1*DIGIT ] [ " " ]   ; control word; the one blank that ends
//                                                        ; it belongs to it
//            / "\'" 2HEXDIG                             ; a code page 1252 byte
//            / "\" CR / "\" LF                          ; \par
//            / "\" other                                ; control symbol
//   text     = any other character
//
// Shown: text; "\{" "\}" "\\" "\ " "\;" and "\0".."\9" as that character alone; "\~" as a
// no-break space; \par ends a paragraph; \line, and a CR, LF or CR LF in the text, break the line
// (line breaks are shown as they stand, not ignored as RTF writers would have them); \tab; \uN
// with \ucN fallback characters passed over; a few typographic words (\emdash, \lquote...).
// Formatting, kept per group: \b and \b0, \cfN (an index into the colour table; an automatic or
// missing entry is the default colour), \fsN in half-points, \plain.
// The colour table is the group opened by \colortbl: entries end with ";", components \redN
// \greenN \blueN, an entry without components is automatic.
// Read past: unknown control words and symbols, groups that start with "\*" or name a
// destination we do not show (font table, style sheet, info, pictures...), \binN data.
//
// Limits: groups nested deeper than 64 are read past whole; a "}" with no open group is ignored;
// numeric parameters saturate at +/-2^31-1 however many digits they have; \fsN is kept within
// 1..288; at most 65,536 colour-table entries are kept. Every character is looked at a bounded
// number of times, so any input, however malformed, is read in linear time.

namespace murmelo::platform {

namespace {

constexpr qint64 MaxParameter = 2147483647;
// A token held back between pieces longer than this is no token a writer would cut: read it as
// it stands rather than letting it grow.
constexpr qsizetype MaxPending = 256;

constexpr char16_t LineSeparator = 0x2028;

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case u'{':
    case u'}':
    case u'\\':
    case u'\r':
    case u'\n':
        return true;
    default:
        return false;
    }
}

bool isUnshownDestination(QStringView word)
{
    static const char16_t *const names[] = {
        u"fonttbl",      u"stylesheet", u"info",
        u"pict",         u"object",     u"header",
        u"headerl",      u"headerr",    u"headerf",
        u"footer",       u"footerl",    u"footerr",
        u"footerf",      u"footnote",   u"fldinst",
        u"filetbl",      u"listtable",  u"listoverridetable",
        u"revtbl",       u"rsidtbl",    u"generator",
        u"xmlnstbl",     u"themedata",  u"colorschememapping",
        u"latentstyles", u"datastore",  u"pgdsctbl",
        u"nonshppict",
    };
    for (const char16_t *name : names) {
        if (word == QStringView(name))
            return true;
    }
    return false;
}

class NullSink : public RtfSink
{
public:
    void text(QStringView, const RtfCharFormat &) override {}
    void paragraph(const RtfCharFormat &) override {}
};

} // namespace

void RtfReader::reset()
{
    m_pos = Position();
    m_colors.clear();
    m_run.clear();
}

void RtfReader::read(QStringView piece, RtfSink &sink, bool more)
{
    QString joined;
    QStringView text = piece;
    if (!m_pos.pending.isEmpty()) {
        joined = std::move(m_pos.pending);
        joined.append(piece);
        m_pos.pending = QString();
        text = joined;
    }
    qsizetype stop = readFrom(text, sink, more);
    if (stop < text.size()) {
        if (text.size() - stop > MaxPending)
            readFrom(text.mid(stop), sink, false);
        else
            m_pos.pending = text.mid(stop).toString();
    }
    flush(sink);
}

void RtfReader::readColorEntries(QStringView entries)
{
    Position body = std::move(m_pos);
    m_pos = Position();
    m_pos.group.destination = Destination::ColorTable;
    NullSink sink;
    readFrom(entries, sink, false);
    m_pos = std::move(body);
}

qsizetype RtfReader::readFrom(QStringView text, RtfSink &sink, bool more)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_pos.binarySkip > 0) {
            const qint64 skip = qMin<qint64>(m_pos.binarySkip, n - i);
            i += skip;
            m_pos.binarySkip -= skip;
            continue;
        }
        const QChar c = text[i];
        if (m_pos.afterCarriageReturn) {
            m_pos.afterCarriageReturn = false;
            if (c == u'\n') {
                ++i;
                continue;
            }
        }
        switch (c.unicode()) {
        case u'{':
            openGroup();
            ++i;
            continue;
        case u'}':
            closeGroup();
            ++i;
            continue;
        case u'\r':
            lineBreak(sink);
            m_pos.afterCarriageReturn = true;
            ++i;
            continue;
        case u'\n':
            lineBreak(sink);
            ++i;
            continue;
        case u'\\':
            break;
        default: {
            qsizetype end = i + 1;
            while (end < n && !isSpecial(text[end]))
                ++end;
            m_pos.groupStart = false;
            appendText(text.mid(i, end - i), sink);
            i = end;
            continue;
        }
        }

        if (i + 1 >= n) {
            if (more)
                return i;
            ++i; // a backslash that ends the document stands for nothing
            continue;
        }
        const QChar next = text[i + 1];
        if (isLetter(next)) {
            qsizetype wordEnd = i + 1;
            while (wordEnd < n && isLetter(text[wordEnd]))
                ++wordEnd;
            qsizetype k = wordEnd;
            bool negative = false;
            if (k < n && text[k] == u'-') {
                if (k + 1 >= n) {
                    if (more)
                        return i;
                } else if (isDigit(text[k + 1])) {
                    negative = true;
                    ++k;
                }
            }
            bool hasParameter = false;
            qint64 value = 0;
            while (k < n && isDigit(text[k])) {
                hasParameter = true;
                if (value < MaxParameter)
                    value = value * 10 + (text[k].unicode() - u'0');
                ++k;
            }
            if (k >= n && more)
                return i; // the word, its parameter or its blank may go on in the next piece
            if (k < n && text[k] == u' ')
                ++k;
            value = qMin(value, MaxParameter);
            controlWord(text.mid(i + 1, wordEnd - i - 1), hasParameter, negative ? -value : value,
                        sink);
            i = k;
            continue;
        }
        if (next == u'\'') {
            // Kept back only while the end of the piece may still cut off one of its two digits.
            if (more && (i + 2 >= n || (i + 3 >= n && hexDigitValue(text[i + 2].unicode()) >= 0)))
                return i;
            int value = 0;
            int digits = 0;
            for (qsizetype k = i + 2; k < n && digits < 2; ++k) {
                const int h = hexDigitValue(text[k].unicode());
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++digits;
            }
            i += 2 + digits;
            m_pos.groupStart = false;
            if (digits > 0) {
                const QChar ch = net::fromWire(static_cast<unsigned char>(value));
                appendText(QStringView(&ch, 1), sink);
            }
            continue;
        }
        if (next == u'\r' || next == u'\n') {
            m_pos.groupStart = false;
            paragraph(sink);
            m_pos.afterCarriageReturn = next == u'\r';
            i += 2;
            continue;
        }
        controlSymbol(next, sink);
        i += 2;
    }
    return n;
}

RtfCharFormat RtfReader::currentFormat() const
{
    RtfCharFormat format;
    format.bold = m_pos.group.bold;
    format.halfPoints = m_pos.group.halfPoints;
    const int index = m_pos.group.colorIndex;
    if (index >= 0 && index < m_colors.size() && !m_colors.at(index).automatic) {
        format.hasColor = true;
        format.rgb = m_colors.at(index).rgb;
    }
    return format;
}

bool RtfReader::skipping() const
{
    return m_pos.overflow > 0 || m_pos.group.destination == Destination::Skip;
}

void RtfReader::appendText(QStringView text, RtfSink &sink)
{
    if (skipping())
        return;
    if (m_pos.group.destination == Destination::ColorTable) {
        for (QChar c : text) {
            if (c == u';')
                endColorEntry();
        }
        return;
    }
    if (m_pos.unicodeFallback > 0) {
        const qsizetype drop = qMin<qsizetype>(m_pos.unicodeFallback, text.size());
        m_pos.unicodeFallback -= int(drop);
        text = text.mid(drop);
        if (text.isEmpty())
            return;
    }
    // The same group settings give the same format while the colour table stays as it was; a
    // document may define colours after text that already names them.
    const Group &group = m_pos.group;
    if (!m_run.isEmpty() && group.bold == m_runGroup.bold &&
        group.colorIndex == m_runGroup.colorIndex && group.halfPoints == m_runGroup.halfPoints &&
        m_colors.size() == m_runColorCount) {
        m_run.append(text);
        return;
    }
    const RtfCharFormat format = currentFormat();
    if (!m_run.isEmpty() && !(format == m_runFormat))
        flush(sink);
    if (m_run.isEmpty())
        m_runFormat = format;
    m_runGroup = group;
    m_runColorCount = m_colors.size();
    m_run.append(text);
}

void RtfReader::flush(RtfSink &sink)
{
    if (m_run.isEmpty())
        return;
    sink.text(m_run, m_runFormat);
    m_run.resize(0);
}

void RtfReader::openGroup()
{
    if (m_pos.overflow > 0 || m_pos.stack.size() >= MaxDepth) {
        ++m_pos.overflow;
        return;
    }
    m_pos.stack.append(m_pos.group);
    m_pos.groupStart = true;
    m_pos.unicodeFallback = 0;
}

void RtfReader::closeGroup()
{
    m_pos.groupStart = false;
    m_pos.unicodeFallback = 0;
    if (m_pos.overflow > 0) {
        --m_pos.overflow;
        return;
    }
    if (m_pos.stack.isEmpty())
        return;
    if (m_pos.group.destination == Destination::ColorTable)
        m_pos.red = m_pos.green = m_pos.blue = -1; // an entry without its ";" is dropped
    m_pos.group = m_pos.stack.takeLast();
}

void RtfReader::lineBreak(RtfSink &sink)
{
    if (m_pos.group.destination != Destination::Text)
        return;
    const QChar separator(LineSeparator);
    appendText(QStringView(&separator, 1), sink);
}

void RtfReader::paragraph(RtfSink &sink)
{
    if (skipping() || m_pos.group.destination != Destination::Text)
        return;
    flush(sink);
    sink.paragraph(currentFormat());
}

void RtfReader::endColorEntry()
{
    if (m_colors.size() < MaxColors) {
        RtfColor color;
        color.automatic = m_pos.red < 0 && m_pos.green < 0 && m_pos.blue < 0;
        if (!color.automatic) {
            color.rgb = quint32(qMax(m_pos.red, 0)) << 16 | quint32(qMax(m_pos.green, 0)) << 8 |
                        quint32(qMax(m_pos.blue, 0));
        }
        m_colors.append(color);
    }
    m_pos.red = m_pos.green = m_pos.blue = -1;
}

void RtfReader::controlSymbol(QChar symbol, RtfSink &sink)
{
    const bool atGroupStart = m_pos.groupStart;
    m_pos.groupStart = false;
    if (skipping())
        return;
    if (symbol == u'*') {
        if (atGroupStart)
            m_pos.group.destination = Destination::Skip;
        return;
    }
    if (m_pos.group.destination != Destination::Text)
        return;
    QChar shown;
    switch (symbol.unicode()) {
    case u'{':
    case u'}':
    case u'\\':
    case u' ':
    case u';':
        shown = symbol;
        break;
    case u'~':
        shown = QChar(0x00A0);
        break;
    case u'_':
        shown = QChar(0x2011);
        break;
    default:
        if (isDigit(symbol))
            shown = symbol;
        else
            return; // "\-", "\|", "\:" and symbols we do not know show nothing
    }
    appendText(QStringView(&shown, 1), sink);
}

void RtfReader::controlWord(QStringView word, bool hasParameter, qint64 parameter, RtfSink &sink)
{
    const bool atGroupStart = m_pos.groupStart;
    m_pos.groupStart = false;
    if (word == u"bin") {
        // Binary data is passed over even where nothing is shown: it may hold braces.
        m_pos.binarySkip = hasParameter ? qMax<qint64>(parameter, 0) : 0;
        return;
    }
    if (skipping())
        return;
    Group &group = m_pos.group;
    if (atGroupStart && isUnshownDestination(word)) {
        group.destination = Destination::Skip;
        return;
    }
    if (word == u"colortbl") {
        group.destination = Destination::ColorTable;
        m_pos.red = m_pos.green = m_pos.blue = -1;
        return;
    }
    const int component = int(std::clamp<qint64>(parameter, 0, 255));
    if (group.destination == Destination::ColorTable) {
        if (word == u"red")
            m_pos.red = component;
        else if (word == u"green")
            m_pos.green = component;
        else if (word == u"blue")
            m_pos.blue = component;
        return;
    }

    QChar shown;
    if (word == u"par") {
        paragraph(sink);
        return;
    } else if (word == u"b") {
        group.bold = !(hasParameter && parameter == 0);
        return;
    } else if (word == u"cf") {
        group.colorIndex = hasParameter ? int(std::clamp<qint64>(parameter, 0, MaxParameter)) : 0;
        return;
    } else if (word == u"fs") {
        group.halfPoints = hasParameter && parameter > 0
                               ? int(qMin<qint64>(parameter, MaxHalfPoints))
                               : RtfCharFormat::DefaultHalfPoints;
        return;
    } else if (word == u"plain") {
        group.bold = false;
        group.colorIndex = 0;
        group.halfPoints = RtfCharFormat::DefaultHalfPoints;
        return;
    } else if (word == u"uc") {
        group.unicodeSkip = int(std::clamp<qint64>(parameter, 0, 16));
        return;
    } else if (word == u"u") {
        qint64 code = parameter < 0 ? parameter + 65536 : parameter;
        if (!hasParameter || code < 0 || code > 0xFFFF)
            code = 0xFFFD;
        shown = QChar(char16_t(code));
        appendText(QStringView(&shown, 1), sink);
        m_pos.unicodeFallback = group.unicodeSkip;
        return;
    } else if (word == u"line") {
        lineBreak(sink);
        return;
    } else if (word == u"tab") {
        shown = QChar(u'\t');
    } else if (word == u"emdash") {
        shown = QChar(0x2014);
    } else if (word == u"endash") {
        shown = QChar(0x2013);
    } else if (word == u"lquote") {
        shown = QChar(0x2018);
    } else if (word == u"rquote") {
        shown = QChar(0x2019);
    } else if (word == u"ldblquote") {
        shown = QChar(0x201C);
    } else if (word == u"rdblquote") {
        shown = QChar(0x201D);
    } else if (word == u"bullet") {
        shown = QChar(0x2022);
    } else {
        return; // words we do not know change nothing
    }
    appendText(QStringView(&shown, 1), sink);
}

} // namespace murmelo::platform
