#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace murmelo::platform {

/// The character formatting in force for a run of text.
struct RtfCharFormat
{
    static constexpr int DefaultHalfPoints = 24;

    bool bold = false;
    /// False: the view's default text colour (colour 0, or an automatic or unknown entry).
    bool hasColor = false;
    /// 0xRRGGBB when hasColor.
    quint32 rgb = 0;
    /// The requested size in half-points (\fsN), 1..RtfReader::MaxHalfPoints.
    int halfPoints = DefaultHalfPoints;

    bool operator==(const RtfCharFormat &) const = default;
};

/// Receives what RtfReader reads, in document order.
class RtfSink
{
public:
    virtual ~RtfSink() = default;
    /// Text to show; line breaks inside a paragraph come as U+2028.
    virtual void text(QStringView text, const RtfCharFormat &format) = 0;
    /// The end of a paragraph (\par).
    virtual void paragraph(const RtfCharFormat &format) = 0;
};

/// One entry of a document's colour table.
struct RtfColor
{
    /// An entry without components: the view's default text colour.
    bool automatic = true;
    quint32 rgb = 0;

    bool operator==(const RtfColor &) const = default;
};

/// A small, lenient RTF reader for the transcript's documents: text, paragraphs, bold, colour
/// and size; everything else is read past. It never fails: any input gives some text. A document
/// may be fed in pieces: a token cut off at the end of a piece is kept and finished by the next.
class RtfReader
{
public:
    /// Groups nested deeper than this are read past whole.
    static constexpr int MaxDepth = 64;
    /// Colour-table entries beyond this many are ignored.
    static constexpr int MaxColors = 65536;
    static constexpr int MaxHalfPoints = 288;

    /// Forgets everything read so far, colour table included.
    void reset();
    /// Reads the next piece of a document. With more = true, a token that the end of the piece
    /// may have cut short is kept back for the next call; otherwise the piece ends the document.
    void read(QStringView piece, RtfSink &sink, bool more = false);
    /// Reads further colour-table entries ("\redR\greenG\blueB;") as if they stood at the end of
    /// the document's colour table; the body read so far is not affected.
    void readColorEntries(QStringView entries);

    const QList<RtfColor> &colors() const { return m_colors; }

private:
    enum class Destination : quint8 { Text, Skip, ColorTable };

    struct Group
    {
        bool bold = false;
        int colorIndex = 0;
        int halfPoints = RtfCharFormat::DefaultHalfPoints;
        int unicodeSkip = 1;
        Destination destination = Destination::Text;
    };

    // Everything about the position in the document, apart from the colour table.
    struct Position
    {
        Group group;
        QList<Group> stack;
        int overflow = 0;        // groups open beyond MaxDepth
        bool groupStart = false; // just after "{": where destinations are named
        qint64 binarySkip = 0;   // characters of \binN data still to pass
        int unicodeFallback = 0; // fallback characters after \uN still to pass
        bool afterCarriageReturn = false;
        int red = -1, green = -1, blue = -1; // the colour-table entry being read
        QString pending;                     // a token cut off by the end of the last piece
    };

    RtfCharFormat currentFormat() const;
    void appendText(QStringView text, RtfSink &sink);
    void flush(RtfSink &sink);
    void openGroup();
    void closeGroup();
    void controlWord(QStringView word, bool hasParameter, qint64 parameter, RtfSink &sink);
    void controlSymbol(QChar symbol, RtfSink &sink);
    void lineBreak(RtfSink &sink);
    void paragraph(RtfSink &sink);
    void endColorEntry();
    bool skipping() const;
    qsizetype readFrom(QStringView text, RtfSink &sink, bool more);

    Position m_pos;
    QList<RtfColor> m_colors;
    QString m_run;
    RtfCharFormat m_runFormat;
    Group m_runGroup;              // the settings the run's text was last read with
    qsizetype m_runColorCount = 0; // and the size of the colour table then
};

} // namespace murmelo::platform
