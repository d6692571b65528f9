// A markup line from a peer, turned into RTF and read back by the view's reader.
#include "codepage1252.h"
#include "rtfreader.h"
#include "transcript.h"

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

namespace {
struct CountingSink : platform::RtfSink
{
    qsizetype characters = 0;
    void text(QStringView text, const platform::RtfCharFormat &) override
    {
        characters += text.size();
    }
    void paragraph(const platform::RtfCharFormat &) override { ++characters; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString markup =
        net::fromWire(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    transcript::Transcript transcript;
    const QString fragment = transcript.MarkupToRtf(markup);
    // No character of the line can open or close a group of the document.
    for (qsizetype i = 0; i < fragment.size(); ++i) {
        if (fragment.at(i) == u'\\') {
            ++i;
            continue;
        }
        if (fragment.at(i) == u'{' || fragment.at(i) == u'}')
            std::abort();
    }
    platform::RtfReader reader;
    CountingSink sink;
    reader.read(transcript.document(transcript.AppendChat(markup).fragment), sink);
    return 0;
}
