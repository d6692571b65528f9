// The rich-text view's incremental path: a document given line by line, each line's fragment
// and new colours taken in on their own, must show what a full read of the same document shows.
// Lines come from the transcript (the way the program writes them), or are raw RTF appended to a
// body.
#include "codepage1252.h"
#include "markup.h"
#include "rtfview.h"
#include "transcript.h"

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

namespace {

// One shown character, or the end of a block, with the format it is shown in.
struct Shown
{
    QChar c;
    int weight;
    QRgb color; // 0 with no colour of its own
    bool hasColor;
    qreal pointSize;
    bool operator==(const Shown &) const = default;
};

Shown shown(QChar c, const QTextCharFormat &f)
{
    const bool hasColor = f.foreground().style() != Qt::NoBrush;
    return {c, f.fontWeight(), hasColor ? f.foreground().color().rgb() : 0, hasColor,
            f.fontPointSize()};
}

QList<Shown> contents(const QTextDocument &document)
{
    QList<Shown> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            out.append(shown(QChar(0x2029), block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (QChar c : fragment.text())
                out.append(shown(c, fragment.charFormat()));
        }
    }
    return out;
}

// The incremental view against a new view given the whole document at once.
void compare(platform::RtfView &view, const QString &document)
{
    const qsizetype length = view.textLength(); // may count what is not in the document yet
    if (length != view.Text().size() || view.TextRTF() != document)
        std::abort();
    platform::RtfView whole;
    whole.setTextRTF(document);
    if (!(contents(*view.document()) == contents(*whole.document())))
        std::abort();
}

bool tokenChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'-';
}

// The reader holds back a control word that a piece cuts short and finishes it with the next
// piece, but reads one that has grown past 256 characters as it stands, which no writer cuts; a
// body that ends in such a run is not handed over until a later piece ends it.
bool endsInLongToken(QStringView body)
{
    qsizetype start = body.size();
    while (start > 0 && tokenChar(body.at(start - 1)) && body.size() - start <= 256)
        --start;
    return body.size() - start > 255;
}

// Raw RTF: the first piece gives colour-table entries (three bytes each), the others are
// appended to the body one by one, as a writer that only extends its document would.
void raw(const QStringList &pieces)
{
    QString colors;
    const QString first = pieces.value(0);
    for (qsizetype i = 0; i + 2 < first.size(); i += 3) {
        colors += QStringLiteral("\\red%1\\green%2\\blue%3;")
                      .arg(first.at(i).unicode() & 0xFF)
                      .arg(first.at(i + 1).unicode() & 0xFF)
                      .arg(first.at(i + 2).unicode() & 0xFF);
    }
    platform::RtfView view;
    QString body;
    QString pending; // appended to the body, not yet given to the view
    bool colorsGiven = false;
    auto give = [&] {
        view.appendRtf(colorsGiven ? QString() : colors, pending);
        colorsGiven = true;
        pending.clear();
    };
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        body += pieces.at(i);
        pending += pieces.at(i);
        if (endsInLongToken(body))
            continue;
        give();
    }
    // A writer's body ends on a whole token; a blank ends whatever the fuzzer left open.
    body += u' ';
    pending += u' ';
    give();
    compare(view, platform::rtf::document(colors, body));
}

// Transcript lines, a lone U+0003 standing for Clear Window; the view is given each line's
// fragment and new colours, as the main window gives them.
void transcriptLines(const QStringList &lines)
{
    transcript::Transcript transcript;
    platform::RtfView view;
    QString body;
    for (const QString &line : lines) {
        if (line == QStringView(u"\u0003")) {
            if (!body.isEmpty())
                compare(view, transcript.document(body));
            transcript.Clear();
            view.setText(transcript::ClearedNotice);
            if (view.Text() != u"< Window Cleared >")
                std::abort();
            body.clear();
        } else {
            const transcript::Addition added = transcript.AppendChat(line);
            view.appendRtf(added.colours, added.fragment);
            body += added.fragment;
        }
    }
    if (!body.isEmpty())
        compare(view, transcript.document(body));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtfview";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Pieces are separated as the fourth field of a datagram never holds: by U+0001.
    const QStringList pieces =
        net::fromWire(QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)))
            .split(markup::FieldSepChar);
    if (data[0] & 1)
        raw(pieces);
    else
        transcriptLines(pieces);
    return 0;
}
