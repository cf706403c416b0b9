/*
 * Checks how ReadSetting takes the password out of a settings file and which files it turns away.
 * The fixture gives each test a fresh folder under /tmp, and Write puts a file there with exact
 * permission bits, because the mode decides whether the file is accepted. Refusals arrive as
 * ESettingsError, whose text is searched for the path or the reason. The last test goes through
 * the environment variable, which leads ReadDatabasePassword to such a file.
 */
#include "InstallationSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vu-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on file before
    // chmod. Setting the mode afterwards keeps the umask out of the result.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string dir;
};

TEST_F(SettingsFile, ReadsThePasswordOfAPrivateFile) {
  // The value starts after the first equals sign, so "password=a=b" gives "a=b". The key matches
  // in any case, blanks around the value go while inner ones stay, and the first of two entries
  // wins.
  struct Case { const char* text; const char* want; } cases[] = {
      {"password=secret\n", "secret"},
      {"# the database\n\nuser = x\n  Password =  two words  \n", "two words"},
      {"password=a=b\r\n", "a=b"},
      {"password=first\npassword=second\n", "first"},
  };
  for (const auto& c : cases) {
    std::string path = Write("ok.conf", c.text, 0600);
    EXPECT_EQ(ReadSetting(path.c_str(), kPasswordKey), c.want) << c.text;
  }
}

TEST_F(SettingsFile, RefusesWhatItMustNotTrustAndNeverShowsThePassword) {
  // Each of the first three modes adds one permission to 0600: group read, others read, group
  // write. The fourth file is private, so its refusal comes from the content.
  struct Case { const char* name; const char* text; mode_t mode; const char* says; } cases[] = {
      {"group.conf", "password=hunter2\n", 0640, "достъпен и за други освен собственика"},
      {"world.conf", "password=hunter2\n", 0604, "достъпен и за други освен собственика"},
      {"groupwrite.conf", "password=hunter2\n", 0620, "достъпен и за други освен собственика"},
      {"nokey.conf", "user=sysdba\n", 0600, "няма настройка \"password\""},
  };
  for (const auto& c : cases) {
    std::string path = Write(c.name, c.text, c.mode);
    try {
      ReadSetting(path.c_str(), kPasswordKey);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const ESettingsError& e) {
      std::string msg = e.Message();
      EXPECT_NE(msg.find(path), std::string::npos) << msg;
      // The message is in the ANSI code page, so the expected UTF-8 text is converted before the
      // search.
      EXPECT_NE(msg.find(Utf8ToAnsi(c.says)), std::string::npos) << AnsiToUtf8(msg);
      EXPECT_EQ(msg.find("hunter2"), std::string::npos) << msg;
    }
  }
}

TEST_F(SettingsFile, MissingFileOrFolderIsAClearError) {
  std::string missing = dir + "/none.conf";
  try {
    ReadSetting(missing.c_str(), kPasswordKey);
    FAIL();
  } catch (const ESettingsError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos);
    EXPECT_NE(e.Message().find("не съществува"_cp), std::string::npos) << AnsiToUtf8(e.Message());
  }
  // A folder can be opened for reading, yet it has to end in the same exception.
  EXPECT_THROW(ReadSetting(dir.c_str(), kPasswordKey), ESettingsError);
}

// Neither a FIFO nor a link stands for the file: each is refused at once with its reason.
TEST_F(SettingsFile, AFifoOrALinkIsRefusedWithoutWaiting) {
  std::string fifo = dir + "/fifo.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This file would be accepted under its own name, so the refusal below is due to the link alone.
  std::string real = Write("real.conf", "password=hunter2\n", 0600);
  std::string link = dir + "/link.conf";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  struct Case { std::string path; const char* says; } cases[] = {
      {fifo, "не е обикновен файл"},
      {link, "символна връзка"},
  };
  for (const auto& c : cases) {
    try {
      ReadSetting(c.path.c_str(), kPasswordKey);
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const ESettingsError& e) {
      EXPECT_NE(e.Message().find(Utf8ToAnsi(c.says)), std::string::npos) << AnsiToUtf8(e.Message());
      EXPECT_EQ(e.Message().find("hunter2"), std::string::npos);
    }
  }
}

TEST_F(SettingsFile, TheEnvironmentNamesTheFile) {
  std::string path = Write("env.conf", "password=fromenv\n", 0600);
  ::setenv(kSettingsEnvVar, path.c_str(), 1);
  EXPECT_EQ(SettingsFilePath(), path);
  EXPECT_EQ(ReadDatabasePassword(), "fromenv");
  ::unsetenv(kSettingsEnvVar);
  EXPECT_EQ(SettingsFilePath(), kDefaultSettingsPath);
}

}  // namespace
