#pragma once

#include "richtextview.h"

namespace murmelo::testing {

/// A rich-text view that keeps what it is given, the way the logic sees any view: the last RTF
/// document written, or the plain text set in its place.
class MemoryRichTextView : public platform::RichTextView
{
    Q_OBJECT
public:
    using RichTextView::RichTextView;

    void setTextRTF(const QString &document) override
    {
        m_rtf = document;
        m_text.clear();
        ++writes;
        emit Change();
    }
    QString TextRTF() const override { return m_rtf; }
    QString Text() const override { return m_text; }
    void setText(const QString &text) override
    {
        m_text = text;
        m_rtf.clear();
        emit Change();
    }
    void setSelStart(int position) override { selStart = position; }

    int writes = 0;
    int selStart = -1;

private:
    QString m_rtf;
    QString m_text;
};

} // namespace murmelo::testing
