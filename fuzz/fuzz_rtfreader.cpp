// Any document for the rich-text view, read whole and read again in pieces cut at offsets the
// input chooses: the reader must show the same characters in the same formats either way.
#include "rtfreader.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace murmelo;

namespace {

// What a reader shows, one entry per character, so that runs cut differently compare equal.
struct Shown
{
    QChar c; // U+2029 for the end of a paragraph
    platform::RtfCharFormat format;
    bool operator==(const Shown &) const = default;
};

struct RecordingSink : platform::RtfSink
{
    QList<Shown> out;
    void text(QStringView text, const platform::RtfCharFormat &f) override
    {
        if (text.isEmpty())
            std::abort(); // runs are never empty
        for (QChar c : text)
            out.append({c, f});
    }
    void paragraph(const platform::RtfCharFormat &f) override { out.append({QChar(0x2029), f}); }
};

bool tokenChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'-';
}

// A piece may end inside a control word; the reader holds that back and finishes it with the next
// piece, unless it has grown past 256 characters, which no writer cuts: then it reads it as it
// stands. Such a cut reads differently by design, so it is not made. A held-back control word
// runs from its backslash to the cut in letters, a sign and digits only.
bool cutsLongToken(QStringView document, qsizetype cut)
{
    qsizetype start = cut;
    while (start > 0 && tokenChar(document.at(start - 1)) && cut - start <= 256)
        --start;
    return cut - start > 255;
}

void checkFormats(const QList<Shown> &shown, const platform::RtfReader &reader)
{
    for (const Shown &s : shown) {
        if (s.format.halfPoints < 1 || s.format.halfPoints > platform::RtfReader::MaxHalfPoints ||
            (!s.format.hasColor && s.format.rgb != 0) || s.format.rgb > 0xFFFFFF)
            std::abort();
    }
    if (reader.colors().size() > platform::RtfReader::MaxColors)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte says how many cuts; two bytes each give their offsets.
    if (size < 1)
        return 0;
    const int cutCount = data[0] % 8;
    std::size_t header = 1 + 2 * std::size_t(cutCount);
    if (size < header)
        return 0;
    const QString document = QString::fromLatin1(reinterpret_cast<const char *>(data + header),
                                                 qsizetype(size - header));
    QList<qsizetype> cuts;
    for (int i = 0; i < cutCount; ++i) {
        const qsizetype at = (data[1 + 2 * i] | data[2 + 2 * i] << 8) % (document.size() + 1);
        if (!cutsLongToken(document, at))
            cuts.append(at);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.append(document.size());

    platform::RtfReader reader;
    RecordingSink whole;
    reader.read(document, whole);
    checkFormats(whole.out, reader);
    const QList<platform::RtfColor> colors = reader.colors();

    // The same reader, reset, reads the pieces: nothing of the first document may linger.
    reader.reset();
    RecordingSink pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const bool last = i + 1 == cuts.size();
        reader.read(QStringView(document).mid(from, cuts.at(i) - from), pieces, !last);
        from = cuts.at(i);
    }
    if (!(pieces.out == whole.out) || !(reader.colors() == colors))
        std::abort();
    return 0;
}
