/*
 * Reads integer and colour settings stored as decimal text, falling back to the default for
 * malformed or out-of-range text, and writes integers as decimal text.
 */
#include "settingsstore.h"

namespace murmelo::platform {

namespace {
bool isPlainDecimal(const QString &text)
{
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('-')))
        i = 1;
    // Empty text and a lone "-" are rejected, and at most 18 digits keep toLongLong below from
    // overflowing, so any accepted text converts exactly.
    if (i >= text.size() || text.size() - i > 18)
        return false;
    for (; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

int readIntSetting(SettingsStore &store, const QString &key, int defaultValue, int minimum,
                   int maximum)
{
    const QString text =
        store.GetSetting(settings::AppName, settings::Section, key, QString::number(defaultValue));
    if (!isPlainDecimal(text))
        return defaultValue;
    const qlonglong value = text.toLongLong();
    if (value < minimum || value > maximum)
        return defaultValue;
    return int(value);
}

quint32 readColorSetting(SettingsStore &store, const QString &key, quint32 defaultValue)
{
    // The range 0..0xFFFFFF rejects any stored value with bits above the blue byte, and negative
    // ones.
    return quint32(readIntSetting(store, key, int(defaultValue), 0, 0xFFFFFF));
}

void writeIntSetting(SettingsStore &store, const QString &key, qint64 value)
{
    store.SaveSetting(settings::AppName, settings::Section, key, QString::number(value));
}

} // namespace murmelo::platform
