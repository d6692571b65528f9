#pragma once

#include <QObject>
#include <QString>

namespace murmelo::platform {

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

signals:
    void Change();
    void DblClick();
};

} // namespace murmelo::platform
