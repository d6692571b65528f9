#pragma once

#include <QString>

namespace murmelo::platform {

/// A per-user store of text values that lasts between runs, by application, section and key.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    /// The stored text, or `defaultValue` when the key is missing.
    virtual QString GetSetting(const QString &appName, const QString &section, const QString &key,
                               const QString &defaultValue) = 0;
    virtual void SaveSetting(const QString &appName, const QString &section, const QString &key,
                             const QString &value) = 0;
};

/// Application, section and keys under which the client keeps its settings.
namespace settings {
inline const QString AppName = QStringLiteral("Wrenfold");
inline const QString Section = QStringLiteral("Murmelo");
inline const QString NameCol = QStringLiteral("NameCol");
inline const QString TextCol = QStringLiteral("TextCol");
inline const QString IPIndex = QStringLiteral("IPIndex");
inline const QString CacheURL = QStringLiteral("CacheURL"); // read only: overrides the built-in URL
} // namespace settings

/// Reads a stored decimal integer; text that is not a plain decimal integer (an optional "-" and
/// digits only) within [minimum, maximum] reads as `defaultValue`.
int readIntSetting(SettingsStore &store, const QString &key, int defaultValue, int minimum,
                   int maximum);
/// Reads a stored colour (0..16777215); anything else reads as `defaultValue`.
quint32 readColorSetting(SettingsStore &store, const QString &key, quint32 defaultValue);
/// Writes an integer as plain decimal text.
void writeIntSetting(SettingsStore &store, const QString &key, qint64 value);

} // namespace murmelo::platform
