#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

namespace murmelo::platform {

/// An RTF document handed over in five parts: prolog + colorTable + middle + body + tail is the
/// whole document. colorTable holds the colour-table entries that follow the table's opening, and
/// tail only closes groups. Within one epoch colorTable and body only ever grow at their ends and
/// the other parts stay the same, so a view may take in just what was added since the last call;
/// the writer starts a new epoch whenever it replaces either instead of extending it.
struct RtfDocumentParts
{
    QStringView prolog;
    QStringView colorTable;
    QStringView middle;
    QStringView body;
    QStringView tail;
    quint64 epoch = 0;

    QString document() const
    {
        QString whole;
        whole.reserve(prolog.size() + colorTable.size() + middle.size() + body.size() +
                      tail.size());
        whole.append(prolog).append(colorTable).append(middle).append(body).append(tail);
        return whole;
    }
};

/// The transcript's rich-text view as the program's logic sees it: it is given whole RTF
/// documents and shows them; Change follows every change of its content.
class RichTextView : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~RichTextView() override = default;

    /// Replaces the whole content with the given RTF document.
    virtual void setTextRTF(const QString &document) = 0;
    /// The current content as an RTF document.
    virtual QString TextRTF() const = 0;
    /// The content as plain text.
    virtual QString Text() const = 0;
    /// Replaces the content with plain text.
    virtual void setText(const QString &text) = 0;
    /// Moves the caret and brings it into sight.
    virtual void setSelStart(int position) = 0;

    /// The same as setTextRTF(parts.document()); a view that keeps what it was given last can
    /// take in only the new ends of the colour table and the body, so that a growing transcript
    /// costs per line, not per document.
    virtual void setTextRTFParts(const RtfDocumentParts &parts) { setTextRTF(parts.document()); }
    /// The length of Text(), which a view may know without building the text.
    virtual qsizetype textLength() const { return Text().size(); }

signals:
    void Change();
    void DblClick();
};

} // namespace murmelo::platform
