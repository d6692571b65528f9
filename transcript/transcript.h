#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace murmelo::transcript {

/// What one line adds to the transcript document: the colour entries first seen in it, for the
/// end of the document's colour table, and its RTF fragment, for the end of the body.
struct Addition
{
    QString colours;
    QString fragment;
};

/// What the view shows after Clear Window, until the next line.
inline const QString ClearedNotice = QStringLiteral("< Window Cleared >");

/// The chat transcript as data: markup lines turned into RTF fragments, and the colour table they
/// number their colours by. The fragments go to the view, which keeps the document; the transcript
/// keeps only the table, so the RTF of a long day of chat is held once.
class Transcript
{
public:
    /// The colour table holds indices 0..MaxColors-1; a new colour beyond that reads as 0.
    static constexpr qsizetype MaxColors = 32768;

    Transcript();

    /// "\redR\greenG\blueB;" entries; entry 0 is black and never written to a document.
    const QList<QString> &ColorTable() const { return m_colorTable; }

    /// The RTF of one markup line; new colours join the table.
    QString MarkupToRtf(const QString &markup);
    /// The table index of a colour given as up to six characters RRGGBB, as decimal text.
    QString ColorIndex(const QString &sixChars);
    void ResetColorTable();
    /// Entries 1.. of the table, as the document's colour table carries them.
    QString ColorTableRtf() const { return m_colorTableRtf; }
    /// One markup line: its fragment and the colour entries it added.
    Addition AppendChat(const QString &line);
    /// The Clear Window command: the table starts again, and so does the document.
    void Clear() { ResetColorTable(); }

    /// The whole document with the given body, over the current colour table.
    QString document(QStringView body) const;

private:
    int colorIndex(QStringView sixChars);

    QList<QString> m_colorTable;
    // Entry text -> index, beside the table, so a lookup costs the same however long the table.
    QHash<QString, int> m_colorIndex;
    QString m_colorTableRtf; // entries 1.. joined
};

} // namespace murmelo::transcript
