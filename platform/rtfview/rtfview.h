#pragma once

#include "richtextview.h"
#include "rtfreader.h"

#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTimer>

namespace murmelo::platform {

/// The rich-text view on screen: a read-only QPlainTextEdit showing the RTF documents it is given,
/// read by RtfReader. A transcript line (appendRtf) is read on its own, so a line costs the same
/// however long the transcript; the view keeps the transcript's colour entries and body, the one
/// copy of its RTF, and puts the whole document text together only when TextRTF is read.
///
/// Short paragraphs share a block, each after a line break. A long paragraph is held as several
/// blocks of the document, cut where the widget's layout starts a line, so that a line added to
/// an endless paragraph lays out only the paragraph's last line; the cuts are made again when the
/// widget's width changes. The
/// cuts never show: the text wraps as the whole paragraph would, and Text, textLength, the caret
/// positions and what is copied from the widget read the paragraph as one.
///
/// The widget is created as a child of parentWidget; without one, the view owns it until a
/// window takes it. The content lives with the widget: once a window has destroyed the widget,
/// the view shows nothing and reads as empty.
class RtfView : public RichTextView
{
    Q_OBJECT
public:
    explicit RtfView(QWidget *parentWidget = nullptr);
    ~RtfView() override;

    /// The widget to place in a window.
    QPlainTextEdit *widget() const { return m_edit; }
    /// What the widget shows, with every line given so far.
    QTextDocument *document() const;

    void appendRtf(QStringView colours, QStringView fragment) override;
    void setTextRTF(const QString &document) override;
    /// The transcript document, or the last document written; after setText, an RTF document of
    /// that plain text.
    QString TextRTF() const override;
    QString Text() const override;
    void setText(const QString &text) override;
    void setSelStart(int position) override;
    qsizetype textLength() const override;

    /// An RTF document that this view reads back as the given plain text.
    static QString plainTextToRtf(const QString &text);

    /// How long the widget waits after a change of content before it repaints and moves the
    /// caret, so that a burst of lines is painted once.
    static constexpr int PresentDelayMs = 20;
    /// Repaints now and applies the caret position asked for since the last change.
    void present();

    /// Paragraphs longer than this many characters are cut into blocks of the document.
    static constexpr int MaxBlockLength = 4096;
    /// The last block, where the next line goes on, is cut before its last line once it holds
    /// more than this many characters after its last line break.
    static constexpr int MaxLastLineLength = 256;
    /// A paragraph goes on in the block before it, after a line break, while that block holds
    /// no more than this many characters.
    static constexpr int MaxSharedBlockLength = 512;
    /// The block-format property (bool) of a block that continues the paragraph of the block
    /// before it.
    static constexpr int ContinuesParagraph = QTextFormat::UserProperty + 0x3d1;
    static bool continuesParagraph(const QTextBlock &block);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class DocumentSink;
    class PendingSink;
    struct PendingRun
    {
        bool paragraph = false;
        qsizetype length = 0; // of a text run: the next characters of m_pendingText
        RtfCharFormat format;
    };
    void flushPending() const;
    enum class Source { Plain, Document, Transcript };

    void cutLongBlocks(int firstBlockNumber);
    QTextBlock cutAtLineStarts(QTextBlock block);
    void recut();
    void scheduleRecut();
    void collectCuts(int firstBlockNumber);
    int documentPosition(qsizetype position) const;
    qsizetype textPosition(int documentPosition) const;

    void clearContent();
    void schedulePresent();
    void moveCaret(int position);
    void readAll(QStringView document);

    QPointer<QPlainTextEdit> m_edit;
    QPointer<QTextDocument> m_document; // a child of m_edit
    const QObject *m_viewport = nullptr;
    RtfReader m_reader;
    Source m_source = Source::Plain;
    // Source::Document: the document as written, as packed code units (see packCodeUnits).
    QByteArray m_written;
    // Source::Transcript: the colour entries and the body of the transcript document, the body
    // as packed code units, one byte for most RTF characters.
    QString m_colorTable;
    QByteArray m_body;
    QTimer m_presentTimer;
    // The document positions of the blocks that continue a paragraph, in order.
    QList<int> m_cuts;
    QTimer m_recutTimer;
    int m_viewportWidth = -1;
    QList<PendingRun> m_pending; // read, not yet in the document
    QString m_pendingText;       // the text of the pending runs, one after the other
    qsizetype m_pendingLength = 0;
    int m_pendingSelStart = -1;
};

} // namespace murmelo::platform
