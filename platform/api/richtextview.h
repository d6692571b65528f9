#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

namespace murmelo::platform {

// The transcript's RTF document, and the one frame every RTF document of the program uses:
//
//   document = PROLOG colours MIDDLE body TAIL
//   PROLOG   = "{\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fnil\fprq2\fcharset0 MS Sans
//               Serif;}}{\colortbl;"
//   colours  = *( "\red" dec "\green" dec "\blue" dec ";" )
//   MIDDLE   = "}\f0\fs8\cf0\b0 "
//   body     = any RTF that opens and closes no group of its own
//   TAIL     = "}"
//
// Colour numbers that the body uses stay valid as the table grows, so a line is appended by adding
// its new colour entries to the end of the table and its fragment to the end of the body.
namespace rtf {
inline const QString Prolog = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 MS Sans "
    "Serif;}}{\\colortbl;");
inline const QString Middle = QStringLiteral("}\\f0\\fs8\\cf0\\b0 ");
inline const QString Tail = QStringLiteral("}");

/// The whole document around the given colour entries and body.
inline QString document(QStringView colours, QStringView body)
{
    QString whole;
    whole.reserve(Prolog.size() + colours.size() + Middle.size() + body.size() + Tail.size());
    whole.append(Prolog).append(colours).append(Middle).append(body).append(Tail);
    return whole;
}
} // namespace rtf

/// The transcript's rich-text view: it shows the transcript document, grown one line at a time,
/// or a plain text in its place; Change follows every change of its content.
class RichTextView : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~RichTextView() override = default;

    /// Appends one line to the transcript document: `colours` go to the end of its colour table
    /// and `fragment` to the end of its body. A view that shows anything else (a plain text, or
    /// nothing yet) starts an empty transcript document first.
    virtual void appendRtf(QStringView colours, QStringView fragment) = 0;
    /// Replaces the whole content with the given RTF document.
    virtual void setTextRTF(const QString &document) = 0;
    /// The current content as an RTF document: for the transcript, the whole document.
    virtual QString TextRTF() const = 0;
    /// The content as plain text.
    virtual QString Text() const = 0;
    /// Replaces the content with plain text.
    virtual void setText(const QString &text) = 0;
    /// Moves the caret and brings it into sight.
    virtual void setSelStart(int position) = 0;
    /// The length of Text(), which a view may know without building the text.
    virtual qsizetype textLength() const { return Text().size(); }

signals:
    void Change();
    void DblClick();
};

} // namespace murmelo::platform
