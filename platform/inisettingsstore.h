#pragma once

#include "settingsstore.h"

namespace murmelo::platform {

/// The per-user settings store on QSettings in INI format: application "Wrenfold" is the file
/// $XDG_CONFIG_HOME/Wrenfold.ini (~/.config/Wrenfold.ini by default), a section is a group,
/// values are text. Every write reaches the file before SaveSetting returns.
class IniSettingsStore : public SettingsStore
{
public:
    QString GetSetting(const QString &appName, const QString &section, const QString &key,
                       const QString &defaultValue) override;
    void SaveSetting(const QString &appName, const QString &section, const QString &key,
                     const QString &value) override;
};

} // namespace murmelo::platform
