/*
 * Test doubles that stand in for the toolkit and the settings store. ScriptedToolkit appends each
 * message box, clipboard and colour-dialog call to lists a test can inspect, and answers boxes and
 * dialogs from queues filled beforehand. MemorySettingsStore keeps values in one hash keyed by app
 * name, section and key; SaveSetting logs each write, set does not.
 */
#include "scriptedtoolkit.h"

namespace murmelo::platform {

int ScriptedToolkit::MsgBox(const QString &text, MsgStyle style, const QString &title)
{
    const MsgBoxCall call{text, style, title, title.isEmpty() ? ProgramTitle : title};
    m_msgBoxes.append(call);
    if (m_whileMsgBoxOpen)
        m_whileMsgBoxOpen(call);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    // With the queue empty, only YesNoQuestion answers vbNo; every other style answers vbOK.
    return style == MsgStyle::YesNoQuestion ? vbNo : vbOK;
}

void ScriptedToolkit::ClipboardClear()
{
    m_clipboard.clear();
    m_clipboardCalls.append(QStringLiteral("clear"));
}

void ScriptedToolkit::ClipboardSetText(const QString &text)
{
    m_clipboard = text;
    m_clipboardCalls.append(QStringLiteral("set:") + text);
}

bool ScriptedToolkit::ChooseColor(ColorDialogState &state)
{
    // Recorded before the answer changes `state`, so colorDialogs shows what each dialog opened
    // with.
    m_colorDialogs.append(state);
    // An empty queue yields a default ColorAnswer: a cancel that leaves the custom colours alone.
    const ColorAnswer answer = m_colorAnswers.isEmpty() ? ColorAnswer{} : m_colorAnswers.dequeue();
    if (answer.customColors)
        state.CustomColors = *answer.customColors;
    // On a cancel rgbResult keeps whatever the caller put there.
    if (answer.confirmed)
        state.rgbResult = answer.color;
    return answer.confirmed;
}

QString MemorySettingsStore::GetSetting(const QString &appName, const QString &section,
                                        const QString &key, const QString &defaultValue)
{
    // A missing key gives defaultValue, so a stored value equal to it looks the same; value()
    // tells the two apart.
    return m_values.value(fullKey(appName, section, key), defaultValue);
}

void MemorySettingsStore::SaveSetting(const QString &appName, const QString &section,
                                      const QString &key, const QString &value)
{
    m_values.insert(fullKey(appName, section, key), value);
    m_writes.append({appName, section, key, value});
}

void MemorySettingsStore::set(const QString &key, const QString &value, const QString &appName,
                              const QString &section)
{
    m_values.insert(fullKey(appName, section, key), value);
}

std::optional<QString> MemorySettingsStore::value(const QString &key, const QString &appName,
                                                  const QString &section) const
{
    const auto it = m_values.constFind(fullKey(appName, section, key));
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QString MemorySettingsStore::fullKey(const QString &appName, const QString &section,
                                     const QString &key)
{
    // U+0000 cannot occur in a name, so distinct triples never meet.
    return appName + QChar(0) + section + QChar(0) + key;
}

} // namespace murmelo::platform
