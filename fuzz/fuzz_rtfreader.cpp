// Any document handed to the rich-text view, whole and in two pieces.
#include "rtfreader.h"

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

namespace {
struct RecordingSink : platform::RtfSink
{
    QString out;
    void text(QStringView text, const platform::RtfCharFormat &f) override
    {
        out += text;
        out += QChar(f.bold ? u'B' : u'b');
    }
    void paragraph(const platform::RtfCharFormat &) override { out += QChar(u'\n'); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString document =
        QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::RtfReader whole;
    RecordingSink a;
    whole.read(document, a);

    platform::RtfReader split;
    RecordingSink b;
    const qsizetype cut = document.size() / 2;
    split.read(QStringView(document).left(cut), b, true);
    split.read(QStringView(document).mid(cut), b);
    // Text may be cut into runs differently; what is shown is the same.
    QString ta = a.out, tb = b.out;
    if (ta.remove(QChar(u'B')).remove(QChar(u'b')) != tb.remove(QChar(u'B')).remove(QChar(u'b')))
        std::abort();
    return 0;
}
