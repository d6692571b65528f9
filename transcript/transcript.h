#pragma once

#include <QList>
#include <QString>

namespace murmelo::platform {
class RichTextView;
class Window;
} // namespace murmelo::platform

namespace murmelo::transcript {

/// The chat transcript: markup lines turned into RTF, the colour table they use, and the view
/// that shows the whole document.
class Transcript
{
public:
    Transcript();

    /// The view to render into and the window whose focus the view's Change moves; both outlive
    /// the transcript or are detached with nullptr first.
    void attach(platform::RichTextView *view, platform::Window *mainWindow);

    /// "\redR\greenG\blueB;" entries; entry 0 is black and never written to a document.
    QList<QString> ColorTable;
    /// The RTF fragments of every line since start-up or the last clear.
    QString ChatBody;

    QString MarkupToRtf(const QString &markup);
    QString ColorIndex(const QString &sixChars);
    void ResetColorTable();
    QString ColorTableRtf() const;
    /// Appends one markup line and hands the whole document to the view.
    void AppendChat(const QString &line);
    /// The Clear Window command.
    void mnuChatClear_Click();
    /// The view's Change: caret to the end, focus to the main window when it is enabled.
    void rtfChat_Change();

private:
    platform::RichTextView *m_view = nullptr;
    platform::Window *m_mainWindow = nullptr;
};

} // namespace murmelo::transcript
