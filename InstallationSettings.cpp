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

namespace {
// The reason why a file could not be opened, in the tool's language.
AnsiString OpenFailure(int error) {
  switch (error) {
    case ENOENT: return "файлът или папката му не съществува"_cp;
    case ENOTDIR: return "част от пътя не е папка"_cp;
    case EACCES:
    case EPERM: return "няма право за четене"_cp;
    case ELOOP: return "пътят е символна връзка"_cp;
    default: return SysErrorMessage(error);
  }
}
}  // namespace

AnsiString ReadSetting(const AnsiString& path, const AnsiString& key) {
  // Without blocking: a FIFO named as the file must not stop the program before it opens.
  int fd = ::open(LocalPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    throw ESettingsError(
        Format("Файлът с настройки \"%s\" не може да бъде прочетен: %s"_cp, path, OpenFailure(errno)));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw ESettingsError(Format("Файлът с настройки \"%s\" не е обикновен файл"_cp, path));
  // Only the owner may read a file that holds a password; the owner must be us or root.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw ESettingsError(Format("Файлът с настройки \"%s\" е достъпен и за други освен собственика му; "
                                "оставете достъп само на собственика (chmod 600)"_cp,
                                path));
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    throw ESettingsError(Format("Файлът с настройки \"%s\" принадлежи на друг потребител"_cp, path));
  if (st.st_size > 65536) throw ESettingsError(Format("Файлът с настройки \"%s\" е твърде голям"_cp, path));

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
  throw ESettingsError(Format("Във файла с настройки \"%s\" няма настройка \"%s\""_cp, path, key));
}

AnsiString ReadDatabasePassword() { return ReadSetting(SettingsFilePath(), kPasswordKey); }
