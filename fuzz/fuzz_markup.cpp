// Markup lines from peers, turned into the transcript's RTF and read back by the view's reader:
// what is shown must be the markup's text without its codes, bold and coloured where the codes
// say, against a reading of the markup rules of its own.
#include "codepage1252.h"
#include "markup.h"
#include "rtfreader.h"
#include "transcript.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace murmelo;
using platform::RtfCharFormat;

namespace {

constexpr char16_t Paragraph = 0x2029;
constexpr char16_t LineBreak = 0x2028;
constexpr int TranscriptHalfPoints = 8; // the document's \fs8

struct Shown
{
    QChar c;
    RtfCharFormat format;
    bool operator==(const Shown &) const = default;
};

struct RecordingSink : platform::RtfSink
{
    QList<Shown> out;
    void text(QStringView text, const RtfCharFormat &f) override
    {
        for (QChar c : text)
            out.append({c, f});
    }
    void paragraph(const RtfCharFormat &f) override { out.append({QChar(Paragraph), f}); }
};

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A pair of a colour code: its leading hexadecimal digits, none reading 0.
int pairValue(QStringView pair)
{
    int value = 0;
    for (QChar c : pair) {
        if (hexDigit(c) < 0)
            break;
        value = value * 16 + hexDigit(c);
    }
    return value;
}

// The markup rules read on their own: what each line should show, and in which format.
struct Expected
{
    QList<Shown> out;
    QString text;            // the characters of the lines, codes left out
    QSet<quint32> colors{0}; // black is colour 0, the view's default
    RtfCharFormat format;
    bool afterCarriageReturn = false;

    Expected() { format.halfPoints = TranscriptHalfPoints; }

    void color(QStringView six)
    {
        const quint32 rgb = quint32(pairValue(six.mid(0, 2))) << 16 |
                            quint32(pairValue(six.size() > 2 ? six.mid(2, 2) : QStringView()))
                                << 8 |
                            quint32(pairValue(six.size() > 4 ? six.mid(4, 2) : QStringView()));
        if (!colors.contains(rgb) && colors.size() < transcript::Transcript::MaxColors)
            colors.insert(rgb);
        // Black, and a new colour that no longer fits the table, show in the default colour.
        format.hasColor = rgb != 0 && colors.contains(rgb);
        format.rgb = format.hasColor ? rgb : 0;
    }

    void line(const QString &markup)
    {
        const qsizetype n = markup.size();
        for (qsizetype p = 0; p < n;) {
            const QChar c = markup.at(p);
            if (c != markup::CodeMarkChar) {
                text.append(c);
                // The view shows CR, LF and CR LF each as one line break.
                if (!(afterCarriageReturn && c == u'\n')) {
                    const bool breaks = c == u'\r' || c == u'\n';
                    out.append({breaks ? QChar(LineBreak) : c, format});
                }
                afterCarriageReturn = c == u'\r' && !(afterCarriageReturn && c == u'\n');
                ++p;
                continue;
            }
            const QChar letter = p + 1 < n ? markup.at(p + 1) : QChar();
            if (letter == u'C') {
                color(QStringView(markup).mid(p + 2,
                                              qMin<qsizetype>(6, qMax<qsizetype>(0, n - p - 2))));
                p += 8;
            } else {
                if (letter == u'B')
                    format.bold = true;
                else if (letter == u'b')
                    format.bold = false;
                else if (letter == u'<')
                    out.append({QChar(Paragraph), format});
                p += 2;
                if (letter != u'B' && letter != u'b' && letter != u'<')
                    continue; // dropped: writes nothing, so a CR before it still pairs with an LF
                              // after
            }
            afterCarriageReturn = false;
        }
    }
};

bool escaped(QChar c)
{
    return c == u'{' || c == u'}' || c == u'\\' || c == u' ' || c == u';' ||
           (c >= u'0' && c <= u'9');
}

// The transcript body read by the grammar its writer promises:
//   fragment = *( "\par " / "\b " / "\b0 " / "\cf" dec " " / "\" escaped / char )
// with every brace, blank, backslash, semicolon and digit of the text escaped. Gives the text.
QString bodyText(QStringView body, qsizetype colorCount)
{
    QString text;
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body.at(i);
        if (c != u'\\') {
            if (escaped(c))
                std::abort(); // would read as RTF, not as the character
            text.append(c);
            ++i;
            continue;
        }
        if (i + 1 < body.size() && escaped(body.at(i + 1))) {
            text.append(body.at(i + 1));
            i += 2;
        } else if (body.mid(i, 5) == u"\\par ") {
            i += 5;
        } else if (body.mid(i, 4) == u"\\b0 ") {
            i += 4;
        } else if (body.mid(i, 3) == u"\\b ") {
            i += 3;
        } else if (body.mid(i, 3) == u"\\cf") {
            qsizetype k = i + 3;
            qint64 value = 0;
            while (k < body.size() && body.at(k).isDigit() && k - i < 12)
                value = value * 10 + body.at(k++).digitValue();
            const qsizetype digits = k - i - 3;
            if (digits == 0 || (digits > 1 && body.at(i + 3) == u'0') || value >= colorCount ||
                k >= body.size() || body.at(k) != u' ')
                std::abort();
            i = k + 1;
        } else {
            std::abort();
        }
    }
    return text;
}

// The colour numbers a fragment selects, in order. Text backslashes are always doubled, so every
// "\cf" that follows an undoubled backslash is a control word.
QList<int> colorNumbers(const QString &fragment)
{
    QList<int> out;
    for (qsizetype i = 0; i + 1 < fragment.size(); ++i) {
        if (fragment.at(i) != u'\\')
            continue;
        if (fragment.mid(i + 1, 2) == u"cf") {
            qsizetype k = i + 3;
            int value = 0;
            while (k < fragment.size() && fragment.at(k).isDigit())
                value = value * 10 + fragment.at(k++).digitValue();
            out.append(value);
        }
        ++i; // the escaped character or the first letter of the word
    }
    return out;
}

// A transcript whose colour table is full: black, then colours 1..32767, colour i with
// RR = i & 0xFF and GG = i >> 8. Filling it costs too much to do per input, and a full table never
// changes again, so one serves every input. The fill itself checks the cap's edge once.
transcript::Transcript &fullTranscript()
{
    static transcript::Transcript *full = [] {
        auto *t = new transcript::Transcript;
        const int count = int(transcript::Transcript::MaxColors) - 1;
        QString fill;
        for (int i = 1; i <= count; ++i)
            fill += markup::ColorCode(quint32(i));
        QList<int> numbers = colorNumbers(t->MarkupToRtf(fill));
        for (int i = 0; i < count; ++i) {
            if (numbers.value(i) != i + 1)
                std::abort();
        }
        // One past the cap: shown in the default colour, and the table stays as it is.
        const QString before = t->ColorTableRtf();
        if (colorNumbers(t->MarkupToRtf(markup::ColorCode(0xFFFFFF))) != QList<int>{0} ||
            t->ColorTableRtf() != before)
            std::abort();
        return t;
    }();
    return *full;
}

// Markup lines against the full table: known colours keep their numbers, black is 0, and a new
// colour gets 0 without changing the table.
int fullTable(const std::uint8_t *data, std::size_t size)
{
    transcript::Transcript &full = fullTranscript();
    const QString tableBefore = full.ColorTableRtf();
    const QString text =
        net::fromWire(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const QString &line : text.split(markup::FieldSepChar)) {
        Expected expected;
        QList<int> numbers;
        const qsizetype n = line.size();
        for (qsizetype p = 0; p < n;) {
            if (line.at(p) != markup::CodeMarkChar) {
                ++p;
                continue;
            }
            if (p + 1 < n && line.at(p + 1) == u'C') {
                expected.color(QStringView(line).mid(p + 2, qMin<qsizetype>(6, n - p - 2)));
                const quint32 rgb = expected.format.rgb;
                // Colour i was filled as RR = i & 0xFF, GG = i >> 8, BB = 0.
                const int index = int(rgb >> 16 | (rgb >> 8 & 0xFF) << 8);
                numbers.append((rgb & 0xFF) == 0 && index < int(transcript::Transcript::MaxColors)
                                   ? index
                                   : 0);
                p += 8;
            } else {
                p += 2;
            }
        }
        if (colorNumbers(full.MarkupToRtf(line)) != numbers)
            std::abort();
    }
    if (full.ColorTableRtf() != tableBefore)
        std::abort();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    transcript::Transcript transcript;
    Expected expected;

    std::size_t start = 1;
    if (data[0] == 0xFF)
        return fullTable(data + 1, size - 1);

    // Lines as the fourth field of datagrams carry them: never with a field separator inside.
    const QString text = net::fromWire(
        QByteArrayView(reinterpret_cast<const char *>(data + start), qsizetype(size - start)));
    QString body;
    for (const QString &line : text.split(markup::FieldSepChar)) {
        body += transcript.AppendChat(line).fragment;
        expected.line(line);
    }

    const QString document = transcript.document(body);
    platform::RtfReader reader;
    RecordingSink shown;
    reader.read(document, shown);
    if (!(shown.out == expected.out))
        std::abort();

    // The body keeps to its grammar, and its text is the markup's without the codes.
    const QString middle = QStringLiteral("}\\f0\\fs8\\cf0\\b0 ");
    const qsizetype bodyStart = document.indexOf(middle) + middle.size();
    if (bodyStart < middle.size() || !document.endsWith(u'}'))
        std::abort();
    if (bodyText(QStringView(document).mid(bodyStart, document.size() - 1 - bodyStart),
                 reader.colors().size()) != expected.text)
        std::abort();

    // The document's colour table: the empty entry 0, then every colour once, black never, and no
    // more than the table holds.
    const QList<platform::RtfColor> &colors = reader.colors();
    if (colors.isEmpty() || !colors.at(0).automatic || colors.size() != expected.colors.size() ||
        colors.size() > transcript::Transcript::MaxColors)
        std::abort();
    QSet<quint32> seen;
    for (qsizetype i = 1; i < colors.size(); ++i) {
        const platform::RtfColor &c = colors.at(i);
        if (c.automatic || c.rgb == 0 || seen.contains(c.rgb) || !expected.colors.contains(c.rgb))
            std::abort();
        seen.insert(c.rgb);
    }
    return 0;
}
