#pragma once

#include "richtextview.h"
#include "rtfreader.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>

namespace murmelo::platform {

/// The rich-text view on screen: a read-only QPlainTextEdit showing the RTF documents it is given,
/// read by RtfReader. A transcript line (appendRtf) is read on its own, so a line costs the same
/// however long the transcript; the view keeps the transcript's colour entries and body, the one
/// copy of its RTF, and puts the whole document text together only when TextRTF is read.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class DocumentSink;
    class PendingSink;
    struct PendingRun
    {
        bool paragraph = false;
        QString text;
        RtfCharFormat format;
    };
    void flushPending() const;
    enum class Source { Plain, Document, Transcript };

    void clearContent();
    void schedulePresent();
    void moveCaret(int position);
    void readAll(QStringView document);

    QPointer<QPlainTextEdit> m_edit;
    QPointer<QTextDocument> m_document; // a child of m_edit
    const QObject *m_viewport = nullptr;
    RtfReader m_reader;
    Source m_source = Source::Plain;
    // Source::Document: the document as written.
    QString m_written;
    // Source::Transcript: the colour entries and the body of the transcript document.
    QString m_colorTable;
    QString m_body;
    QTimer m_presentTimer;
    QList<PendingRun> m_pending; // read, not yet in the document
    qsizetype m_pendingLength = 0;
    int m_pendingSelStart = -1;
};

} // namespace murmelo::platform
