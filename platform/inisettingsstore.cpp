#include "inisettingsstore.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace murmelo::platform {

QString IniSettingsStore::GetSetting(const QString &appName, const QString &section,
                                     const QString &key, const QString &defaultValue)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName);
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return defaultValue;
    // QSettings reads an unquoted value with commas in it (a URL's query, say) as a list; the
    // items come back trimmed, so joining them with bare commas restores such a value.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void IniSettingsStore::SaveSetting(const QString &appName, const QString &section,
                                   const QString &key, const QString &value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName);
    settings.beginGroup(section);
    settings.setValue(key, value);
    // Written now, so that a crash later in the run loses nothing.
    settings.sync();
}

} // namespace murmelo::platform
