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

const QString PlainProlog = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 MS Sans "
    "Serif;}}\\f0\\fs8 ");

qreal pointSizeOf(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

bool onlyClosesGroups(QStringView tail)
{
    for (QChar c : tail) {
        if (c != u'}')
            return false;
    }
    return true;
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
    m_prolog = m_colorTable = m_middle = m_body = m_tail = QString();
    readAll(document);
    schedulePresent();
    emit Change();
}

void RtfView::setTextRTFParts(const RtfDocumentParts &parts)
{
    const bool extends =
        m_source == Source::Parts && parts.epoch == m_epoch && parts.prolog == m_prolog &&
        parts.middle == m_middle && parts.tail == m_tail && onlyClosesGroups(parts.tail) &&
        parts.colorTable.size() >= m_colorTable.size() && parts.body.size() >= m_body.size();
    if (!extends) {
        m_source = Source::Parts;
        m_written = QString();
        m_epoch = parts.epoch;
        m_prolog = parts.prolog.toString();
        m_colorTable = parts.colorTable.toString();
        m_middle = parts.middle.toString();
        m_body = parts.body.toString();
        m_tail = parts.tail.toString();
        clearContent();
        if (m_document) {
            DocumentSink sink(m_document);
            // Read as one document, except that the tail is left out while it only closes
            // groups: the reader then stands where the next line goes on.
            m_reader.read(parts.prolog, sink, true);
            m_reader.read(parts.colorTable, sink, true);
            m_reader.read(parts.middle, sink, true);
            m_reader.read(parts.body, sink, true);
            if (!onlyClosesGroups(parts.tail))
                m_reader.read(parts.tail, sink, false);
        }
        schedulePresent();
        emit Change();
        return;
    }

    const QStringView newColors = parts.colorTable.mid(m_colorTable.size());
    if (!newColors.isEmpty()) {
        m_colorTable.append(newColors);
        m_reader.readColorEntries(newColors);
    }
    const QStringView newBody = parts.body.mid(m_body.size());
    if (!newBody.isEmpty()) {
        m_body.append(newBody);
        // A line that extends the transcript waits with the others of its burst: they go into
        // the document together, so the widget lays out and repaints once for all of them.
        PendingSink sink(*this);
        m_reader.read(newBody, sink, true);
    }
    schedulePresent();
    emit Change();
}

QString RtfView::TextRTF() const
{
    switch (m_source) {
    case Source::Document:
        return m_written;
    case Source::Parts: {
        QString whole;
        whole.reserve(m_prolog.size() + m_colorTable.size() + m_middle.size() + m_body.size() +
                      m_tail.size());
        whole.append(m_prolog).append(m_colorTable).append(m_middle).append(m_body).append(m_tail);
        return whole;
    }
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
    m_prolog = m_colorTable = m_middle = m_body = m_tail = QString();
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
    QString rtf = PlainProlog;
    rtf.reserve(PlainProlog.size() + text.size() + text.size() / 8 + 2);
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
    rtf.append(u'}');
    return rtf;
}

} // namespace murmelo::platform
