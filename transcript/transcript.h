#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace murmelo::platform {
class RichTextView;
class Window;
} // namespace murmelo::platform

namespace murmelo::transcript {

/// The chat transcript: markup lines turned into RTF, the colour table they use, and the view
/// that shows the whole document.
///
/// ColorTable and ChatBody are public for reading; change them only through the operations
/// below, which keep the colour lookup and the view's incremental rendering in step with them.
class Transcript
{
public:
    /// The colour table holds indices 0..MaxColors-1; a new colour beyond that reads as 0.
    static constexpr qsizetype MaxColors = 32768;

    Transcript();
    Transcript(const Transcript &) = delete;
    Transcript &operator=(const Transcript &) = delete;

    /// The view to render into and the window whose focus the view's Change moves; both outlive
    /// the transcript or are detached with nullptr first. The caller connects the view's Change
    /// to rtfChat_Change.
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

    /// The whole document as AppendChat hands it to the view.
    QString document() const;

private:
    int colorIndex(const QString &sixChars);
    void syncColorCache() const;
    void render();

    platform::RichTextView *m_view = nullptr;
    platform::Window *m_mainWindow = nullptr;

    // Entry text -> index, beside ColorTable, so a lookup costs the same however long the table.
    QHash<QString, int> m_colorIndex;
    // ColorTableRtf kept up to date entry by entry; rebuilt only when ColorTable was changed
    // behind our back.
    mutable QString m_colorTableRtf;
    mutable qsizetype m_colorTableRtfEntries = 0;

    // Changes whenever the body or the colour table was replaced rather than extended, so the
    // view knows when it cannot just take in the new ends.
    quint64 m_epoch = 1;
    qsizetype m_bodyGiven = 0;
    qsizetype m_colorsGiven = 0;
};

} // namespace murmelo::transcript
