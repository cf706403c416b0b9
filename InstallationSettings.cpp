#include "InstallationSettings.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AnsiString SettingsFilePath() {
  const char* env = std::getenv(kSettingsEnvVar);
  return (env && *env) ? Utf8ToAnsi(env) : AnsiString(kDefaultSettingsPath);
}

AnsiString ReadSetting(const AnsiString& path, const AnsiString& key) {
  int fd = ::open(LocalPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    throw ESettingsError(Format("Cannot read the settings file \"%s\": %s", path, SysErrorMessage(errno)));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw ESettingsError(Format("The settings file \"%s\" is not a regular file", path));
  // Only the owner may read a file that holds a password; the owner must be us or root.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw ESettingsError(Format(
        "The settings file \"%s\" may be read or written by others than its owner; allow its owner alone (chmod 600)",
        path));
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    throw ESettingsError(Format("The settings file \"%s\" belongs to another user", path));
  if (st.st_size > 65536) throw ESettingsError(Format("The settings file \"%s\" is too large", path));

  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);

  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    AnsiString line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(Trim(line.substr(0, eq)), key)) {
      // The value keeps inner blanks; only the blanks around it go.
      return Trim(line.substr(eq + 1));
    }
  }
  throw ESettingsError(Format("The settings file \"%s\" has no \"%s\" setting", path, key));
}

AnsiString ReadDatabasePassword() { return ReadSetting(SettingsFilePath(), kPasswordKey); }
