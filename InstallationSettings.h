// The installation's settings file, which holds the database password.
//
// The file is read from the path that VELMORA2_UPLOADER_SETTINGS names, else from
// /etc/velmora2/uploader.conf. It holds "key = value" lines; '#' starts a comment line.
// A file that anyone but its owner may read is refused, as database clients refuse such password
// files. Errors name the file, never the password.
#pragma once

#include "SysUtils.h"

RTL_EXCEPTION(ESettingsError, Exception)

constexpr const char* kSettingsEnvVar = "VELMORA2_UPLOADER_SETTINGS";
constexpr const char* kDefaultSettingsPath = "/etc/velmora2/uploader.conf";
constexpr const char* kPasswordKey = "password";

// The path that the settings are read from.
AnsiString SettingsFilePath();

// The value of `key` in the settings file at `path`. Raises ESettingsError when the file is
// missing, unreadable, readable by others than its owner, or lacks the key.
AnsiString ReadSetting(const AnsiString& path, const AnsiString& key);

// The database password of this installation.
AnsiString ReadDatabasePassword();
