#include "rtfview.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace murmelo::platform {

namespace {

qreal pointSizeOf(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

// RTF kept by the view is packed one UTF-16 code unit at a time, as UTF-8 packs a character of
// the same value: one byte for the ASCII that RTF mostly is, and a lone surrogate, which a peer
// may send, comes back unchanged.
void packCodeUnits(QByteArray &out, QStringView text)
{
    // Sized exactly first, so that the body grows as it would by appending.
    qsizetype bytes = text.size();
    for (QChar c : text)
        bytes += (c.unicode() >= 0x80) + (c.unicode() >= 0x800);
    const qsizetype start = out.size();
    out.resize(start + bytes);
    char *p = out.data() + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
}

QByteArray packed(QStringView text)
{
    QByteArray out;
    packCodeUnits(out, text);
    out.squeeze();
    return out;
}

void appendUnpacked(QString &out, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    auto at = [&](qsizetype i) { return i < n ? char16_t(uchar(bytes[i]) & 0x3F) : char16_t(0); };
    for (qsizetype i = 0; i < n;) {
        const uchar lead = uchar(bytes[i]);
        if (lead < 0x80) {
            out.append(QChar(char16_t(lead)));
            i += 1;
        } else if (lead < 0xE0) {
            out.append(QChar(char16_t(((lead & 0x1F) << 6) | at(i + 1))));
            i += 2;
        } else {
            out.append(QChar(char16_t(((lead & 0x0F) << 12) | (at(i + 1) << 6) | at(i + 2))));
            i += 3;
        }
    }
}

QString unpacked(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    appendUnpacked(out, bytes);
    return out;
}

// The edit that shows the transcript. What it copies reads a paragraph held as several blocks
// as the one paragraph it is.
class TranscriptEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor selection = textCursor();
        const int start = selection.selectionStart();
        const int end = selection.selectionEnd();
        // The separators before the blocks that continue a paragraph, as positions in the copy.
        QList<int> joins;
        for (QTextBlock block = document()->findBlock(start).next();
             block.isValid() && block.position() <= end; block = block.next()) {
            if (RtfView::continuesParagraph(block))
                joins.append(block.position() - 1 - start);
        }
        if (joins.isEmpty())
            return QPlainTextEdit::createMimeDataFromSelection();

        const std::unique_ptr<QMimeData> plain(QPlainTextEdit::createMimeDataFromSelection());
        QTextDocument copy;
        QTextCursor cursor(&copy);
        cursor.insertFragment(QTextDocumentFragment(selection));
        for (auto it = joins.crbegin(); it != joins.crend(); ++it) {
            cursor.setPosition(*it);
            cursor.deleteChar();
        }
        auto *data = new QMimeData;
        data->setText(copy.toPlainText());
        if (plain && plain->formats().contains(QStringLiteral("text/html")))
            data->setHtml(copy.toHtml());
        return data;
    }
};

} // namespace

// Appends what the reader reads at the end of the document. Text of one format is gathered, line
// breaks that end short paragraphs included, and goes in with one insertion.
class RtfView::DocumentSink : public RtfSink
{
public:
    explicit DocumentSink(QTextDocument *document)
        : m_cursor(document), m_basePointSize(pointSizeOf(document->defaultFont()))
    {
        // Inside an edit block the cursor does not lay out the last line to learn its x position.
        m_cursor.beginEditBlock();
        m_cursor.movePosition(QTextCursor::End);
        m_blockLength = m_cursor.block().length();
    }
    ~DocumentSink() override
    {
        insertGathered();
        m_cursor.endEditBlock();
    }

    void text(QStringView text, const RtfCharFormat &format) override
    {
        gather(text, format);
        // Characters the document reads as the end of a block make the block's length unknown
        // here; the document tells it once the text is in.
        if (std::any_of(text.cbegin(), text.cend(), endsBlock))
            m_blockLength = -1;
        else if (m_blockLength >= 0)
            m_blockLength += int(text.size());
    }
    void paragraph(const RtfCharFormat &format) override
    {
        if (m_blockLength < 0) {
            insertGathered();
            m_blockLength = m_cursor.block().length();
        }
        // Short paragraphs share a block, each after a line break, which reads and shows as a
        // paragraph's end does: Qt keeps a layout for every block it has shown, which would cost
        // more than a short chat line itself.
        if (m_blockLength <= MaxSharedBlockLength) {
            const QChar separator(QChar::LineSeparator);
            gather(QStringView(&separator, 1), format);
            ++m_blockLength;
        } else { // A fresh format: the block ended may be one that continues a long paragraph.
            insertGathered();
            m_cursor.insertBlock(QTextBlockFormat(), charFormat(format));
            m_blockLength = 1;
        }
    }

private:
    static bool endsBlock(QChar c)
    {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case QChar::ParagraphSeparator:
        case 0xFDD0: // the beginning of a frame
        case 0xFDD1: // the end of a frame
            return true;
        default:
            return false;
        }
    }

    void gather(QStringView text, const RtfCharFormat &format)
    {
        if (!m_gathered.isEmpty() && !(format == m_gatheredFormat))
            insertGathered();
        if (m_gathered.isEmpty())
            m_gatheredFormat = format;
        m_gathered.append(text);
    }

    void insertGathered()
    {
        if (m_gathered.isEmpty())
            return;
        m_cursor.insertText(m_gathered, charFormat(m_gatheredFormat));
        m_gathered.resize(0);
    }

    const QTextCharFormat &charFormat(const RtfCharFormat &format)
    {
        // A chat names a few people in a few colours: their formats are kept, not built again.
        for (const auto &known : std::as_const(m_known)) {
            if (known.first == format)
                return known.second;
        }
        QTextCharFormat qt;
        qt.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
        if (format.hasColor)
            qt.setForeground(QColor(QRgb(format.rgb)));
        // Nothing is drawn smaller than the default font, whatever size the document asks for.
        const qreal points = format.halfPoints / 2.0;
        if (points > m_basePointSize)
            qt.setFontPointSize(points);
        if (m_known.size() >= MaxKnownFormats)
            m_known.removeFirst();
        m_known.append({format, qt});
        return m_known.constLast().second;
    }

    static constexpr qsizetype MaxKnownFormats = 16;

    QTextCursor m_cursor;
    qreal m_basePointSize;
    // The length of the cursor's block with the gathered text; -1 when only the document knows.
    int m_blockLength = 0;
    QString m_gathered;
    RtfCharFormat m_gatheredFormat;
    QList<std::pair<RtfCharFormat, QTextCharFormat>> m_known;
};

// Keeps what the reader reads until the view takes it into its document.
class RtfView::PendingSink : public RtfSink
{
public:
    explicit PendingSink(RtfView &view) : m_view(view) {}

    void text(QStringView text, const RtfCharFormat &format) override
    {
        QList<PendingRun> &runs = m_view.m_pending;
        if (!runs.isEmpty() && !runs.constLast().paragraph && runs.constLast().format == format)
            runs.last().length += text.size();
        else
            runs.append({false, text.size(), format});
        m_view.m_pendingText.append(text);
        m_view.m_pendingLength += text.size();
    }
    void paragraph(const RtfCharFormat &format) override
    {
        m_view.m_pending.append({true, 0, format});
        m_view.m_pendingLength += 1;
    }

private:
    RtfView &m_view;
};

void RtfView::flushPending() const
{
    auto *self = const_cast<RtfView *>(this);
    if (self->m_pending.isEmpty())
        return;
    // Taken out first: what the document reports while the runs go in may read the view.
    QList<PendingRun> runs = std::exchange(self->m_pending, {});
    QString text = std::exchange(self->m_pendingText, {});
    self->m_pendingLength = 0;
    if (!m_document)
        return;
    const int lastBlock = m_document->blockCount() - 1;
    {
        DocumentSink sink(m_document);
        qsizetype from = 0;
        for (const PendingRun &run : std::as_const(runs)) {
            if (run.paragraph) {
                sink.paragraph(run.format);
            } else {
                sink.text(QStringView(text).mid(from, run.length), run.format);
                from += run.length;
            }
        }
    }
    // The next burst reuses the storage of this one, unless that was a flood's.
    constexpr qsizetype MaxKeptText = 64 * 1024;
    if (self->m_pending.isEmpty() && text.capacity() <= MaxKeptText) {
        runs.clear();
        text.resize(0);
        self->m_pending = std::move(runs);
        self->m_pendingText = std::move(text);
    }
    self->cutLongBlocks(lastBlock);
}

namespace {
// How many characters the block holds after its last line break.
int lastLineBreakDistance(const QTextBlock &block)
{
    const QString text = block.text();
    return int(text.size() - 1 - text.lastIndexOf(QChar::LineSeparator));
}
} // namespace

bool RtfView::continuesParagraph(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(ContinuesParagraph);
}

// A paragraph that a peer never ends would be laid out whole for every line added to it. Held as
// blocks cut where a line of the paragraph starts, it keeps the same lines; and with its last line
// a block of its own, a line added lays out only that line, as a line that starts a paragraph
// does.
void RtfView::cutLongBlocks(int firstBlockNumber)
{
    if (!m_document)
        return;
    for (QTextBlock block = m_document->findBlockByNumber(qMax(0, firstBlockNumber));
         block.isValid(); block = block.next()) {
        if (block.length() > MaxBlockLength ||
            (!block.next().isValid() && lastLineBreakDistance(block) > MaxLastLineLength))
            block = cutAtLineStarts(block);
    }
    collectCuts(firstBlockNumber);
}

// Cuts the block where its lines start into pieces of at least half MaxBlockLength, with its last
// line a piece of its own, and returns the last piece.
QTextBlock RtfView::cutAtLineStarts(QTextBlock block)
{
    const int position = block.position();
    const int length = block.length() - 1;
    QList<int> cuts;
    int pieceStart = 0;
    // Lays the block out at the widget's width when it is not laid out yet.
    m_document->documentLayout()->blockBoundingRect(block);
    if (const QTextLayout *layout = block.layout()) {
        const int lines = layout->lineCount();
        for (int i = 1; i < lines; ++i) {
            const int start = layout->lineAt(i).textStart();
            if (start > pieceStart &&
                (start - pieceStart >= MaxBlockLength / 2 || i == lines - 1)) {
                cuts.append(start);
                pieceStart = start;
            }
        }
    }
    // A widget not yet given a width lays the paragraph out as one line: cut it by length, after
    // a blank where there is one, and cut again where its lines start once the widget has a
    // width.
    const QString text = block.text();
    while (length - pieceStart > MaxBlockLength) {
        int cut = pieceStart + MaxBlockLength / 2;
        const int blank = int(text.lastIndexOf(u' ', cut - 1));
        if (blank >= pieceStart + MaxBlockLength / 4)
            cut = blank + 1;
        else if (text.at(cut).isLowSurrogate())
            --cut;
        cuts.append(cut);
        pieceStart = cut;
    }
    if (cuts.isEmpty())
        return block;

    QTextBlockFormat continuation;
    continuation.setProperty(ContinuesParagraph, true);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (auto it = cuts.crbegin(); it != cuts.crend(); ++it) {
        cursor.setPosition(position + *it);
        cursor.insertBlock(continuation, cursor.charFormat());
    }
    cursor.endEditBlock();
    return m_document->findBlock(position + cuts.constLast() + int(cuts.size()));
}

void RtfView::collectCuts(int firstBlockNumber)
{
    if (!m_document)
        return;
    for (QTextBlock block = m_document->findBlockByNumber(qMax(0, firstBlockNumber));
         block.isValid(); block = block.next()) {
        if (continuesParagraph(block) &&
            (m_cuts.isEmpty() || block.position() > m_cuts.constLast()))
            m_cuts.append(block.position());
    }
}

// Where a paragraph is cut depends on the width; cut again at the new width once it settles.
void RtfView::scheduleRecut()
{
    if (!m_cuts.isEmpty())
        m_recutTimer.start();
}

void RtfView::recut()
{
    flushPending();
    if (!m_edit || !m_document || m_cuts.isEmpty())
        return;
    QScrollBar *bar = m_edit->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const int scrolled = bar->value();
    const QTextCursor caret = m_edit->textCursor();
    const qsizetype anchor = textPosition(caret.anchor());
    const qsizetype caretPosition = textPosition(caret.position());
    const bool updates = m_edit->updatesEnabled();
    m_edit->setUpdatesEnabled(false);

    const int firstBlockNumber = m_document->findBlock(m_cuts.constFirst() - 1).blockNumber();
    QTextCursor cursor(m_document);
    QTextBlock block = m_document->findBlockByNumber(firstBlockNumber);
    while (block.isValid()) {
        const int position = block.position();
        QTextBlock next = block.next();
        // Join the pieces that follow until the block is long enough to be cut again.
        while (next.isValid() && continuesParagraph(next) && block.length() <= MaxBlockLength) {
            cursor.setPosition(next.position() - 1);
            cursor.deleteChar();
            block = m_document->findBlock(position);
            next = block.next();
        }
        if (block.length() > MaxBlockLength) {
            const QTextBlock last = cutAtLineStarts(block);
            // The last piece goes on with the pieces after it; without any, the paragraph is done.
            block = last.position() == position ? last.next() : last;
        } else {
            block = next;
        }
    }
    m_cuts.clear();
    collectCuts(firstBlockNumber);

    QTextCursor restored(m_document);
    restored.setPosition(documentPosition(anchor));
    restored.setPosition(documentPosition(caretPosition), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(restored);
    bar->setValue(atEnd ? bar->maximum() : scrolled);
    m_edit->setUpdatesEnabled(updates);
}

int RtfView::documentPosition(qsizetype position) const
{
    // The cut at m_cuts[i] stands at text position m_cuts[i] - i - 1.
    qsizetype low = 0;
    qsizetype high = m_cuts.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (m_cuts.at(middle) - middle - 1 <= position)
            low = middle + 1;
        else
            high = middle;
    }
    return int(qBound(qsizetype(0), position + low, qsizetype(INT_MAX)));
}

qsizetype RtfView::textPosition(int documentPosition) const
{
    const auto before = std::upper_bound(m_cuts.cbegin(), m_cuts.cend(), documentPosition);
    return documentPosition - (before - m_cuts.cbegin());
}

RtfView::RtfView(QWidget *parentWidget) : RichTextView(nullptr)
{
    m_edit = new TranscriptEdit(parentWidget);
    m_document = new QTextDocument(m_edit);
    m_document->setUndoRedoEnabled(false);
    m_document->setDefaultFont(m_edit->font());
    // The plain layout lays out only what is in sight, so a line costs the same in a transcript of
    // any length; it keeps character formats (colour, weight, size), all a chat line carries.
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    m_edit->setDocument(m_document);
    m_edit->setReadOnly(true);
    m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->viewport()->installEventFilter(this);
    m_viewport = m_edit->viewport();
    m_presentTimer.setSingleShot(true);
    m_presentTimer.setInterval(PresentDelayMs);
    connect(&m_presentTimer, &QTimer::timeout, this, &RtfView::present);
    m_recutTimer.setSingleShot(true);
    m_recutTimer.setInterval(PresentDelayMs);
    connect(&m_recutTimer, &QTimer::timeout, this, &RtfView::recut);
}

void RtfView::schedulePresent()
{
    if (m_presentTimer.isActive() || !m_edit)
        return;
    // Lines that arrive in a burst are painted together: the widget stays frozen until the burst
    // has had a moment to end, so each line costs its layout, not a repaint of the whole view.
    m_edit->setUpdatesEnabled(false);
    m_presentTimer.start();
}

void RtfView::present()
{
    m_presentTimer.stop();
    flushPending();
    if (!m_edit)
        return;
    if (m_pendingSelStart >= 0) {
        const int position = m_pendingSelStart;
        m_pendingSelStart = -1;
        moveCaret(position);
    }
    m_edit->setUpdatesEnabled(true);
}

RtfView::~RtfView()
{
    if (m_edit && !m_edit->parent())
        delete m_edit;
}

bool RtfView::eventFilter(QObject *watched, QEvent *event)
{
    // Only compared, never followed: the viewport also sends events while it is being destroyed.
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_viewport)
        emit DblClick();
    if (event->type() == QEvent::Resize && watched == m_viewport && m_edit) {
        const int width = m_edit->viewport()->width();
        if (width != m_viewportWidth) {
            m_viewportWidth = width;
            scheduleRecut();
        }
    }
    return RichTextView::eventFilter(watched, event);
}

void RtfView::clearContent()
{
    m_reader.reset();
    m_pending.clear();
    m_pendingText.clear();
    m_pendingLength = 0;
    m_cuts.clear();
    m_recutTimer.stop();
    if (!m_document)
        return;
    const QFont font = m_document->defaultFont();
    m_document->clear();
    m_document->setDefaultFont(font);
}

void RtfView::readAll(QStringView document)
{
    clearContent();
    if (!m_document)
        return;
    {
        DocumentSink sink(m_document);
        m_reader.read(document, sink);
    }
    cutLongBlocks(0);
}

void RtfView::setTextRTF(const QString &document)
{
    m_source = Source::Document;
    m_written = packed(document);
    m_colorTable = QString();
    m_body = QByteArray();
    readAll(document);
    schedulePresent();
    emit Change();
}

void RtfView::appendRtf(QStringView colours, QStringView fragment)
{
    if (m_source != Source::Transcript) {
        m_source = Source::Transcript;
        m_written = QByteArray();
        m_colorTable = QString();
        m_body = QByteArray();
        clearContent();
        // The reader stands where the next line goes on: the tail is never read, since it only
        // closes the document's group.
        PendingSink sink(*this);
        m_reader.read(rtf::Prolog, sink, true);
        m_reader.read(rtf::Middle, sink, true);
    }
    if (!colours.isEmpty()) {
        m_colorTable.append(colours);
        m_reader.readColorEntries(colours);
    }
    if (!fragment.isEmpty()) {
        packCodeUnits(m_body, fragment);
        // A line waits with the others of its burst: they go into the document together, so the
        // widget lays out and repaints once for all of them.
        PendingSink sink(*this);
        m_reader.read(fragment, sink, true);
    }
    schedulePresent();
    emit Change();
}

QString RtfView::TextRTF() const
{
    switch (m_source) {
    case Source::Document:
        return unpacked(m_written);
    case Source::Transcript:
        return rtf::document(m_colorTable, unpacked(m_body));
    case Source::Plain:
        break;
    }
    return plainTextToRtf(Text());
}

QString RtfView::Text() const
{
    flushPending();
    if (!m_document)
        return QString();
    const QString text = m_document->toPlainText();
    if (m_cuts.isEmpty())
        return text;
    // Without the separators before the blocks that continue a paragraph.
    QString joined;
    joined.reserve(text.size() - m_cuts.size());
    qsizetype from = 0;
    for (int cut : m_cuts) {
        joined.append(QStringView(text).mid(from, cut - 1 - from));
        from = cut;
    }
    joined.append(QStringView(text).mid(from));
    return joined;
}

qsizetype RtfView::textLength() const
{
    return m_document ? m_document->characterCount() - 1 - m_cuts.size() + m_pendingLength : 0;
}

QTextDocument *RtfView::document() const
{
    flushPending();
    return m_document;
}

void RtfView::setText(const QString &text)
{
    m_source = Source::Plain;
    m_written = QByteArray();
    m_colorTable = QString();
    m_body = QByteArray();
    clearContent();
    if (m_document) {
        QTextCursor cursor(m_document);
        cursor.insertText(text);
        cutLongBlocks(0);
    }
    schedulePresent();
    emit Change();
}

void RtfView::setSelStart(int position)
{
    if (m_presentTimer.isActive()) {
        m_pendingSelStart = position;
        return;
    }
    moveCaret(position);
}

void RtfView::moveCaret(int position)
{
    flushPending();
    if (!m_edit || !m_document)
        return;
    QTextCursor cursor(m_document);
    const int end = m_document->characterCount() - 1;
    cursor.setPosition(qBound(0, documentPosition(position), end));
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
    // At the end, show the document's bottom margin too, as a chat window scrolled down does.
    if (cursor.position() == end)
        m_edit->verticalScrollBar()->setValue(m_edit->verticalScrollBar()->maximum());
}

QString RtfView::plainTextToRtf(const QString &text)
{
    QString rtf = rtf::Prolog + rtf::Middle;
    rtf.reserve(rtf.size() + text.size() + text.size() / 8 + 2);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
        case u'{':
        case u'}':
            rtf.append(u'\\').append(c);
            break;
        case u'\n':
        case 0x2029:
            rtf.append(u"\\par ");
            break;
        case 0x2028:
            rtf.append(u"\\line ");
            break;
        case u'\t':
            rtf.append(u"\\tab ");
            break;
        default:
            rtf.append(c);
        }
    }
    rtf.append(rtf::Tail);
    return rtf;
}

} // namespace murmelo::platform
