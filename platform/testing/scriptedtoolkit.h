#pragma once

#include "settingsstore.h"
#include "toolkit.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace murmelo::platform {

/// The toolkit double for tests: it records every call and answers message boxes and colour
/// dialogs from queues that the test fills beforehand. Nothing is shown and nothing ends.
class ScriptedToolkit : public Toolkit
{
public:
    struct MsgBoxCall
    {
        QString text;
        MsgStyle style;
        QString title;      // as the caller gave it
        QString shownTitle; // as a real box shows it: ProgramTitle when `title` is empty
    };

    /// One answer of the colour dialog: a colour confirmed, or a cancel; either way the custom
    /// colours may be replaced, as a user defining custom colours does.
    struct ColorAnswer
    {
        bool confirmed = false;
        quint32 color = 0;
        std::optional<std::array<quint32, 16>> customColors;
    };

    // Message boxes. Answers are taken from the queue in order; with nothing queued an OK box
    // answers vbOK and a Yes/No box vbNo. The answer is taken after `whileOpen` has run, so the
    // callback may queue it.
    int MsgBox(const QString &text, MsgStyle style, const QString &title = QString()) override;
    void queueAnswer(int answer) { m_answers.enqueue(answer); }
    /// Runs while each box is "open", with the box's record: events a test sends from it arrive
    /// as they would while a real box waits for the user.
    void setWhileMsgBoxOpen(std::function<void(const MsgBoxCall &)> callback)
    {
        m_whileMsgBoxOpen = std::move(callback);
    }
    const QList<MsgBoxCall> &msgBoxes() const { return m_msgBoxes; }
    qsizetype queuedAnswers() const { return m_answers.size(); }

    // Clipboard.
    void ClipboardClear() override;
    void ClipboardSetText(const QString &text) override;
    /// The clipboard's text: empty after a clear.
    const QString &clipboardText() const { return m_clipboard; }
    /// Every clipboard call in order: "clear", or "set:" followed by the text.
    const QStringList &clipboardCalls() const { return m_clipboardCalls; }

    // Colour dialog. Answers come from the queue; with nothing queued the dialog is cancelled.
    bool ChooseColor(ColorDialogState &state) override;
    void queueColor(quint32 color) { m_colorAnswers.enqueue({true, color, std::nullopt}); }
    void queueColorCancel() { m_colorAnswers.enqueue({}); }
    void queueColorAnswer(const ColorAnswer &answer) { m_colorAnswers.enqueue(answer); }
    /// The record as each dialog was opened with it (owner, starting colour, custom colours).
    const QList<ColorDialogState> &colorDialogs() const { return m_colorDialogs; }
    qsizetype queuedColorAnswers() const { return m_colorAnswers.size(); }

    // Web addresses and the end of the program.
    void OpenUrl(const QString &address) override { m_openedUrls.append(address); }
    const QStringList &openedUrls() const { return m_openedUrls; }
    void Alert(QObject *window) override { m_alerts.append(window); }
    /// The window of each call to Alert, in order.
    const QList<QObject *> &alerts() const { return m_alerts; }
    /// Records the call and returns: the test goes on.
    void EndProgram() override { ++m_endCount; }
    bool ended() const { return m_endCount > 0; }
    int endCount() const { return m_endCount; }

private:
    QList<MsgBoxCall> m_msgBoxes;
    QQueue<int> m_answers;
    std::function<void(const MsgBoxCall &)> m_whileMsgBoxOpen;
    QString m_clipboard;
    QStringList m_clipboardCalls;
    QQueue<ColorAnswer> m_colorAnswers;
    QList<ColorDialogState> m_colorDialogs;
    QStringList m_openedUrls;
    QList<QObject *> m_alerts;
    int m_endCount = 0;
};

/// A settings store in memory, for tests: it starts empty (or as `set` fills it) and records
/// every write in order.
class MemorySettingsStore : public SettingsStore
{
public:
    struct Write
    {
        QString appName, section, key, value;
    };

    QString GetSetting(const QString &appName, const QString &section, const QString &key,
                       const QString &defaultValue) override;
    void SaveSetting(const QString &appName, const QString &section, const QString &key,
                     const QString &value) override;

    /// Puts a value in place without recording a write, as a run before the test would have.
    void set(const QString &key, const QString &value, const QString &appName = settings::AppName,
             const QString &section = settings::Section);
    /// The stored value, or nothing when the key is missing.
    std::optional<QString> value(const QString &key, const QString &appName = settings::AppName,
                                 const QString &section = settings::Section) const;
    const QList<Write> &writes() const { return m_writes; }

private:
    static QString fullKey(const QString &appName, const QString &section, const QString &key);

    QHash<QString, QString> m_values;
    QList<Write> m_writes;
};

} // namespace murmelo::platform
