#include "rtfview.h"

#include <QEvent>
#include <QFontInfo>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace murmelo::platform {

namespace {

qreal pointSizeOf(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

} // namespace

// Appends what the reader reads at the end of the document.
class RtfView::DocumentSink : public RtfSink
{
public:
    explicit DocumentSink(QTextDocument *document)
        : m_cursor(document), m_basePointSize(pointSizeOf(document->defaultFont()))
    {
        // Inside an edit block the cursor does not lay out the last line to learn its x position.
        m_cursor.beginEditBlock();
        m_cursor.movePosition(QTextCursor::End);
    }
    ~DocumentSink() override { m_cursor.endEditBlock(); }

    void text(QStringView text, const RtfCharFormat &format) override
    {
        m_cursor.insertText(text.toString(), charFormat(format));
    }
    void paragraph(const RtfCharFormat &format) override
    {
        m_cursor.insertBlock(m_cursor.blockFormat(), charFormat(format));
    }

private:
    const QTextCharFormat &charFormat(const RtfCharFormat &format)
    {
        if (m_hasLast && format == m_last)
            return m_lastQt;
        QTextCharFormat qt;
        qt.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
        if (format.hasColor)
            qt.setForeground(QColor(QRgb(format.rgb)));
        // Nothing is drawn smaller than the default font, whatever size the document asks for.
        const qreal points = format.halfPoints / 2.0;
        if (points > m_basePointSize)
            qt.setFontPointSize(points);
        m_last = format;
        m_lastQt = qt;
        m_hasLast = true;
        return m_lastQt;
    }

    QTextCursor m_cursor;
    qreal m_basePointSize;
    bool m_hasLast = false;
    RtfCharFormat m_last;
    QTextCharFormat m_lastQt;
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
            runs.last().text.append(text);
        else
            runs.append({false, text.toString(), format});
        m_view.m_pendingLength += text.size();
    }
    void paragraph(const RtfCharFormat &format) override
    {
        m_view.m_pending.append({true, QString(), format});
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
    const QList<PendingRun> runs = std::exchange(self->m_pending, {});
    self->m_pendingLength = 0;
    if (!m_document)
        return;
    DocumentSink sink(m_document);
    for (const PendingRun &run : runs) {
        if (run.paragraph)
            sink.paragraph(run.format);
        else
            sink.text(run.text, run.format);
    }
}

RtfView::RtfView(QWidget *parentWidget) : RichTextView(nullptr)
{
    m_edit = new QPlainTextEdit(parentWidget);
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
    return RichTextView::eventFilter(watched, event);
}

void RtfView::clearContent()
{
    m_reader.reset();
    m_pending.clear();
    m_pendingLength = 0;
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
    DocumentSink sink(m_document);
    m_reader.read(document, sink);
}

void RtfView::setTextRTF(const QString &document)
{
    m_source = Source::Document;
    m_written = document;
    m_colorTable = m_body = QString();
    readAll(document);
    schedulePresent();
    emit Change();
}

void RtfView::appendRtf(QStringView colours, QStringView fragment)
{
    if (m_source != Source::Transcript) {
        m_source = Source::Transcript;
        m_written = QString();
        m_colorTable = m_body = QString();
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
        m_body.append(fragment);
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
        return m_written;
    case Source::Transcript:
        return rtf::document(m_colorTable, m_body);
    case Source::Plain:
        break;
    }
    return plainTextToRtf(Text());
}

QString RtfView::Text() const
{
    flushPending();
    return m_document ? m_document->toPlainText() : QString();
}

qsizetype RtfView::textLength() const
{
    return m_document ? m_document->characterCount() - 1 + m_pendingLength : 0;
}

QTextDocument *RtfView::document() const
{
    flushPending();
    return m_document;
}

void RtfView::setText(const QString &text)
{
    m_source = Source::Plain;
    m_written = QString();
    m_colorTable = m_body = QString();
    clearContent();
    if (m_document) {
        QTextCursor cursor(m_document);
        cursor.insertText(text);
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
    cursor.setPosition(qBound(0, position, end));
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
