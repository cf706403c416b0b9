// The real program on a real X server (Xvfb), driven by real input through xdotool: the user types
// host and folder, connects, loads an executable through the open dialog, agrees to add it, and
// closes the window; the row and the end of the program are checked in the database. Every step
// waits for its window by polling with a bounded time; screenshots go to the build tree.
#include "FirebirdTestServer.h"
#include "Processes.h"
#include "TestAvahi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

// The client library keeps caches of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\nleak:libtommath.so\n"; }

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kMainTitle = "Велмора 2 файл уплоудър";
const char* const kInformation = "Информация";
const char* const kConfirmation = "Потвърждение";
const char* const kOpenTitle = "Отваряне";
// Titles that only a failure shows: the error dialog, the default exception handler's box (the
// application title) and the start-up failure box.
const char* const kFailureTitles[] = {"Грешка", "Vmr2appupdater", "Application Error"};

// The main window's design: client size and the two buttons' rectangles, in pixels at 96 dpi.
constexpr double kClientWidth = 570, kClientHeight = 177;
struct TRect {
  double Left, Top, Width, Height;
};
constexpr TRect kConnect{232, 104, 105, 25};
constexpr TRect kLoad{224, 144, 121, 25};

constexpr auto kWindowTimeout = 30s;
constexpr auto kCommandTimeout = 10s;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder of this test, mode 0700, removed at the end.
class TScratch {
public:
  TScratch() {
    char tmpl[] = "/tmp/vu-e2e-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a scratch folder");
    FPath = tmpl;
  }
  ~TScratch() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

// Xvfb on a display that it picks itself and reports when it is ready.
class TXServer {
public:
  explicit TXServer(const fs::path& log) {
    if (::access(VU_E2E_XVFB, X_OK) != 0)
      throw std::runtime_error("Xvfb is not installed (Debian package xvfb); the end-to-end test needs it");
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    e2e::TSpawn spawn;
    spawn.Argv = {VU_E2E_XVFB, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    spawn.LogFile = log.string();
    spawn.KeepFd = ready[1];
    FServer = std::make_unique<e2e::TChild>(spawn);
    ::close(ready[1]);
    std::optional<std::string> number = e2e::ReadLine(ready[0], 15s);
    ::close(ready[0]);
    if (!number || number->empty())
      throw std::runtime_error("Xvfb did not start within 15 s; its log: " + ReadFile(log));
    FDisplay = ":" + *number;
    StartWindowManager(log.parent_path() / "openbox.log");
  }
  const std::string& Display() const { return FDisplay; }

private:
  // Openbox in the configuration that Debian ships; the server is ready once it has announced
  // itself on the root window.
  void StartWindowManager(const fs::path& log) {
    if (::access(VU_E2E_OPENBOX, X_OK) != 0)
      throw std::runtime_error("openbox is not installed (Debian package openbox); the end-to-end test needs it");
    if (::access(VU_E2E_XPROP, X_OK) != 0)
      throw std::runtime_error("xprop is not installed (Debian package x11-utils); the end-to-end test needs it");
    e2e::TSpawn spawn;
    spawn.Argv = {VU_E2E_OPENBOX};
    if (::access("/etc/xdg/openbox/rc.xml", R_OK) == 0) spawn.Argv.insert(spawn.Argv.end(), {"--config-file", "/etc/xdg/openbox/rc.xml"});
    spawn.Environment["DISPLAY"] = FDisplay;
    spawn.LogFile = log.string();
    FWindowManager = std::make_unique<e2e::TChild>(spawn);
    e2e::Env env = e2e::CurrentEnv();
    env["DISPLAY"] = FDisplay;
    const auto end = std::chrono::steady_clock::now() + 15s;
    for (;;) {
      e2e::TResult r = e2e::Run({VU_E2E_XPROP, "-root", "_NET_SUPPORTING_WM_CHECK"}, env, kCommandTimeout);
      if (r.ExitCode == 0 && r.Output.find("window id #") != std::string::npos) return;
      if (!FWindowManager->Running()) throw std::runtime_error("openbox ended at once; its log: " + ReadFile(log));
      if (std::chrono::steady_clock::now() >= end) throw std::runtime_error("openbox did not take the display within 15 s");
      std::this_thread::sleep_for(50ms);
    }
  }

  std::unique_ptr<e2e::TChild> FServer;
  std::unique_ptr<e2e::TChild> FWindowManager;
  std::string FDisplay;
};

// xdotool and ImageMagick's import on one display.
class TXInput {
public:
  TXInput(const std::string& display, fs::path shots) : FShots(std::move(shots)) {
    if (::access(VU_E2E_XDOTOOL, X_OK) != 0) throw std::runtime_error("xdotool is not installed (Debian package xdotool)");
    if (::access(VU_E2E_IMPORT, X_OK) != 0) throw std::runtime_error("import is not installed (Debian package imagemagick)");
    FEnv = e2e::CurrentEnv();
    FEnv["DISPLAY"] = display;
    fs::create_directories(FShots);
    for (const auto& entry : fs::directory_iterator(FShots))
      if (entry.path().extension() == ".png") fs::remove(entry.path());
  }

  std::string Xdo(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{VU_E2E_XDOTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::TResult r = e2e::Run(argv, FEnv, kCommandTimeout);
    if (r.ExitCode != 0) throw std::runtime_error("xdotool " + args.front() + " failed: " + r.Output);
    return r.Output;
  }

  // The visible top-level windows: id and name.
  std::vector<std::pair<std::string, std::string>> Windows() const {
    e2e::TResult r = e2e::Run({VU_E2E_XDOTOOL, "search", "--onlyvisible", "--name", "."}, FEnv, kCommandTimeout);
    std::vector<std::pair<std::string, std::string>> list;
    std::istringstream ids(r.Output);
    for (std::string id; std::getline(ids, id);) {
      if (id.empty()) continue;
      e2e::TResult name = e2e::Run({VU_E2E_XDOTOOL, "getwindowname", id}, FEnv, kCommandTimeout);
      if (name.ExitCode != 0) continue;  // gone meanwhile
      std::string n = name.Output;
      while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
      list.emplace_back(id, n);
    }
    return list;
  }

  std::string Screenshot(const std::string& what) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++FShotCount);
    fs::path file = FShots / (prefix + what + ".png");
    e2e::TResult r = e2e::Run({VU_E2E_IMPORT, "-window", "root", file.string()}, FEnv, kCommandTimeout);
    if (r.ExitCode != 0) throw std::runtime_error("import failed: " + r.Output);
    return file.string();
  }

  // One property of a window as xprop prints it after "=" or ":"; empty when the window has none.
  std::string Property(const std::string& window, const std::string& name) const {
    e2e::TResult r = e2e::Run({VU_E2E_XPROP, "-id", window, name}, FEnv, kCommandTimeout);
    if (r.ExitCode != 0) throw std::runtime_error("xprop failed: " + r.Output);
    std::size_t at = r.Output.find(" = ");
    if (at == std::string::npos) at = r.Output.find(": window id # ");
    if (at == std::string::npos || r.Output.find("not found") != std::string::npos) return std::string();
    std::string value = r.Output.substr(r.Output.find_first_not_of(" =:", at));
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
  }

  void Focus(const std::string& window) const { Xdo({"windowfocus", "--sync", window}); }
  void Key(const std::string& window, const std::string& keys) const {
    Focus(window);
    Xdo({"key", "--clearmodifiers", keys});
  }
  void Type(const std::string& text) const { Xdo({"type", "--delay", "15", text}); }
  // A left click at the centre of a rectangle of the main window's design, scaled as the window is.
  void Click(const std::string& window, const TRect& r) const {
    std::istringstream geometry(Xdo({"getwindowgeometry", "--shell", window}));
    double width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
      if (line.rfind("WIDTH=", 0) == 0) width = std::stod(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) height = std::stod(line.substr(7));
    }
    if (width <= 0 || height <= 0) throw std::runtime_error("no geometry of window " + window);
    const int x = static_cast<int>((r.Left + r.Width / 2) * width / kClientWidth);
    const int y = static_cast<int>((r.Top + r.Height / 2) * height / kClientHeight);
    Xdo({"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
    Xdo({"click", "1"});
  }

  const fs::path& Shots() const { return FShots; }

private:
  e2e::Env FEnv;
  fs::path FShots;
  int FShotCount = 0;
};

class UploaderEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::access(VU_E2E_PROGRAM, X_OK), 0) << "the program is not built: " << VU_E2E_PROGRAM;
    ASSERT_TRUE(fs::is_regular_file(VU_E2E_CLIENT_EXE))
        << "the client fixture is not made (binutils-mingw-w64-x86-64): " << VU_E2E_CLIENT_EXE;
    FDb = std::make_unique<fbtest::TestDatabase>("Velmora2.GDB", true);
    FX = std::make_unique<TXServer>(FScratch.Path() / "xvfb.log");
    // Each test's screenshots in a folder of its own.
    FInput = std::make_unique<TXInput>(FX->Display(), fs::path(VU_E2E_SCREENSHOTS) /
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());

    // The installation's settings, for the test database's server.
    FSettings = FScratch.Path() / "uploader.conf";
    {
      int fd = ::open(FSettings.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      std::string text = "password = " + FDb->Config().Password + "\n";
      ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    }
    // The client to upload, in the folder that the open dialog shows first.
    FWork = FScratch.Path() / "work";
    fs::create_directory(FWork);
    FClient = FWork / "VMR2Client.exe";
    fs::copy_file(VU_E2E_CLIENT_EXE, FClient);
  }

  void TearDown() override {
    if (HasFailure() && FInput) {
      try {
        std::cout << "screenshot of the failure: " << FInput->Screenshot("failure") << "\n";
      } catch (const std::exception& e) {
        std::cout << "no screenshot of the failure: " << e.what() << "\n";
      }
      if (fs::exists(FLog)) std::cout << "the program's output:\n" << ReadFile(FLog) << "\n";
    }
    FProgram.reset();  // killed when it still runs
    FInput.reset();
    FX.reset();
    FDb.reset();
  }

  // `launcher`: a command line that runs the program given behind it.
  void StartProgram(const std::vector<std::string>& launcher = {}) {
    e2e::TSpawn spawn;
    spawn.Argv = launcher;
    spawn.Argv.push_back(VU_E2E_PROGRAM);
    spawn.Environment["DISPLAY"] = FX->Display();
    spawn.Environment["VELMORA2_UPLOADER_SETTINGS"] = FSettings.string();
    // The toolkit's own state (file dialog history, runtime sockets) stays in the scratch folder.
    spawn.Environment["HOME"] = FScratch.Path().string();
    spawn.Environment["XDG_CONFIG_HOME"] = (FScratch.Path() / "config").string();
    spawn.Environment["XDG_RUNTIME_DIR"] = FScratch.Path().string();
    spawn.Environment["LSAN_OPTIONS"] = std::string("suppressions=") + VU_E2E_LSAN_SUPPRESSIONS;
    spawn.Environment.erase("QT_QPA_PLATFORM");
    spawn.WorkDir = FWork.string();
    FLog = FScratch.Path() / "program.log";
    spawn.LogFile = FLog.string();
    FProgram = std::make_unique<e2e::TChild>(spawn);
  }

  // Polls until a visible window of that exact name shows; fails at once when the program ends or
  // a failure's box shows instead.
  // The user's way out: Alt+F4 on the main window, and a normal end of the program.
  void CloseWithAltF4(const std::string& mainWindow) {
    FInput->Key(mainWindow, "alt+F4");
    std::optional<int> code = FProgram->Wait(30s);
    if (!code) throw std::runtime_error("the program does not end after Alt+F4");
    EXPECT_EQ(*code, 0) << ReadFile(FLog);
  }

  std::string WaitForWindow(const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + kWindowTimeout;
    for (;;) {
      for (const auto& [id, name] : FInput->Windows()) {
        if (name == title) return id;
        for (const char* failure : kFailureTitles)
          if (name == failure) throw std::runtime_error("the window \"" + name + "\" showed instead of \"" + title + "\"");
      }
      if (!FProgram->Running()) throw std::runtime_error("the program ended while waiting for \"" + title + "\"");
      if (std::chrono::steady_clock::now() >= end)
        throw std::runtime_error("no window \"" + title + "\" within " + std::to_string(kWindowTimeout.count()) + " s");
      std::this_thread::sleep_for(100ms);
    }
  }

  void WaitUntilGone(const std::string& id) {
    const auto end = std::chrono::steady_clock::now() + kWindowTimeout;
    for (;;) {
      bool shown = false;
      for (const auto& w : FInput->Windows()) shown = shown || w.first == id;
      if (!shown) return;
      if (std::chrono::steady_clock::now() >= end) throw std::runtime_error("window " + id + " stays open");
      std::this_thread::sleep_for(100ms);
    }
  }

  // Enter on a message box, after its screenshot.
  void Acknowledge(const std::string& title, const std::string& shot) {
    std::string box = WaitForWindow(title);
    FInput->Screenshot(shot);
    FInput->Key(box, "Return");
    WaitUntilGone(box);
  }

  // A dialog of the main window as the window manager reads it: transient for it, of the dialog type.
  void ExpectDialogOf(const std::string& box, const std::string& owner) {
    const std::string transient = FInput->Property(box, "WM_TRANSIENT_FOR");
    const std::size_t hash = transient.find('#');
    ASSERT_NE(hash, std::string::npos) << "window " << box << " is transient for nothing";
    EXPECT_EQ(std::stoull(transient.substr(hash + 1), nullptr, 16), std::stoull(owner)) << transient;
    EXPECT_EQ(FInput->Property(box, "_NET_WM_WINDOW_TYPE").rfind("_NET_WM_WINDOW_TYPE_DIALOG", 0), 0u);
  }

  // Attachments of users to the test database other than the checker's own.
  int64_t ProgramAttachments() const {
    return FDb->Integer(
        "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
  }

  TScratch FScratch;
  std::unique_ptr<fbtest::TestDatabase> FDb;
  std::unique_ptr<TXServer> FX;
  std::unique_ptr<TXInput> FInput;
  std::unique_ptr<e2e::TChild> FProgram;
  fs::path FSettings, FWork, FClient, FLog;
};

TEST_F(UploaderEndToEnd, TypedConnectionLoadsAnExecutableThroughTheOpenDialog) {
  try {
    StartProgram();
    const std::string mainWindow = WaitForWindow(kMainTitle);
    FInput->Screenshot("main-window");

    // The host edit has the focus when the window is first activated; the folder edit is next.
    FInput->Key(mainWindow, "ctrl+a");
    FInput->Type(FDb->Config().Host);
    FInput->Key(mainWindow, "Tab");
    FInput->Key(mainWindow, "ctrl+a");
    FInput->Type(FDb->Folder());
    FInput->Screenshot("host-and-folder-typed");

    FInput->Click(mainWindow, kConnect);
    Acknowledge(kInformation, "connected");
    EXPECT_EQ(ProgramAttachments(), 1);

    FInput->Click(mainWindow, kLoad);
    const std::string open = WaitForWindow(kOpenTitle);
    FInput->Focus(open);
    FInput->Type(FClient.string());
    FInput->Screenshot("open-dialog");
    FInput->Key(open, "Return");
    WaitUntilGone(open);

    const std::string ask = WaitForWindow(kConfirmation);
    FInput->Screenshot("add-question");
    FInput->Key(ask, "Return");  // the leftmost button, Yes, has the focus
    WaitUntilGone(ask);
    Acknowledge(kInformation, "added");

    // Committed while the program still runs: another attachment sees it.
    auto rows = FDb->Query("SELECT ID, FILE_NAME, FILE_DATA, VER_MAJOR, VER_MINOR, VER_RELEASE, VER_BUILD FROM APP_UPDATE");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or("NULL"), "1");
    EXPECT_EQ(rows[0][1].value_or("NULL"), "VMR2Client.exe");
    EXPECT_TRUE(rows[0][2] && *rows[0][2] == ReadFile(FClient)) << "the stored bytes differ from the file";
    EXPECT_EQ(rows[0][3].value_or("NULL"), "2");
    EXPECT_EQ(rows[0][4].value_or("NULL"), "5");
    EXPECT_EQ(rows[0][5].value_or("NULL"), "17");
    EXPECT_EQ(rows[0][6].value_or("NULL"), "300");

    // Alt+F4: the window manager closes the active window, as its close box would.
    FInput->Screenshot("before-closing");
    CloseWithAltF4(mainWindow);

    EXPECT_EQ(ProgramAttachments(), 0) << "the program left its attachment behind";
    EXPECT_EQ(FDb->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE VER_BUILD = 300"), 1);
    EXPECT_EQ(FDb->Integer("SELECT GEN_ID(APP_UPDATE_ID, 0) FROM RDB$DATABASE"), 1);
    std::cout << "screenshots: " << FInput->Shots().string() << "\n";
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

// The network as the computer box sees it: a test Avahi daemon whose bus this process and the
// program use (the client library reads the bus address once per process).
[[maybe_unused]] const bool AvahiBusSet = (avahitest::UseTestBus(), true);

constexpr TRect kPickComputer{300, 28, 23, 22};  // btnIBDBComputerName inside grp2

TEST_F(UploaderEndToEnd, AHostPickedInTheComputerBoxConnects) {
  try {
    // The database server announces its Firebird port at the test server's address.
    const std::string host = "velmora-db.local";
    avahitest::TDaemon network;
    network.Publish({"-a", "-R", host, FDb->Config().Host});
    network.Publish({"-s", "-H", host, "Velmora DB", "_gds_db._tcp", FDb->Config().Port});
    ASSERT_TRUE(avahitest::WaitFor(
        [&] { return avahitest::Run(network.Inside({"getent", "ahostsv4", host})).ExitCode == 0; }, 20))
        << network.Log();

    // The program resolves names where nss-mdns asks the test daemon.
    StartProgram(network.Inside({}));
    const std::string mainWindow = WaitForWindow(kMainTitle);
    FInput->Click(mainWindow, kPickComputer);
    std::string box;
    avahitest::WaitFor(
        [&] {
          for (const auto& [id, name] : FInput->Windows())
            if (id != mainWindow && !name.empty()) box = id;
          return !box.empty() || !FProgram->Running();
        },
        30);
    ASSERT_FALSE(box.empty()) << "no computer box showed";

    // The box fills while it is open: the name is typed to the list until it is there to take.
    bool taken = false;
    for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
      FInput->Focus(box);
      FInput->Type("velmora-db");
      if (attempt == 0) FInput->Screenshot("computer-box");
      FInput->Key(box, "Return");
      taken = avahitest::WaitFor(
          [&] {
            for (const auto& w : FInput->Windows())
              if (w.first == box) return false;
            return true;
          },
          1);
    }
    ASSERT_TRUE(taken) << "the published host could not be chosen in the box";

    // Back in the host edit, which kept the focus; the folder edit is next.
    FInput->Key(mainWindow, "Tab");
    FInput->Key(mainWindow, "ctrl+a");
    FInput->Type(FDb->Folder());
    FInput->Screenshot("host-picked");
    FInput->Click(mainWindow, kConnect);
    Acknowledge(kInformation, "connected-to-picked-host");
    EXPECT_EQ(ProgramAttachments(), 1);

    CloseWithAltF4(mainWindow);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

// The keyboard alone, as the platform's conventions have it: Tab reaches "Свързване" and Space
// presses it; Space on a dialog's button ends the dialog with that button's result, so "Не" adds
// nothing and "Да" adds the file.
TEST_F(UploaderEndToEnd, TheKeyboardAloneConnectsAndAnswersTheDialogs) {
  try {
    StartProgram();
    const std::string mainWindow = WaitForWindow(kMainTitle);
    FInput->Key(mainWindow, "ctrl+a");
    FInput->Type(FDb->Config().Host);
    FInput->Key(mainWindow, "Tab");
    FInput->Key(mainWindow, "ctrl+a");
    FInput->Type(FDb->Folder());
    FInput->Key(mainWindow, "Tab");
    FInput->Screenshot("keyboard-connect-focused");
    FInput->Key(mainWindow, "space");

    std::string box = WaitForWindow(kInformation);
    ExpectDialogOf(box, mainWindow);
    EXPECT_EQ(ProgramAttachments(), 1) << "Space on the focused button did not connect";
    FInput->Screenshot("keyboard-connected");
    FInput->Key(box, "space");
    WaitUntilGone(box);

    // The load button is next in tab order; the open box belongs to the main window too.
    for (bool agree : {false, true}) {
      FInput->Key(mainWindow, "Tab");
      FInput->Key(mainWindow, "space");
      const std::string open = WaitForWindow(kOpenTitle);
      ExpectDialogOf(open, mainWindow);
      FInput->Focus(open);
      FInput->Type(FClient.string());
      FInput->Key(open, "Return");
      WaitUntilGone(open);
      const std::string ask = WaitForWindow(kConfirmation);
      ExpectDialogOf(ask, mainWindow);
      FInput->Screenshot(agree ? "keyboard-question-yes" : "keyboard-question-no");
      // "Да" has the focus; Tab moves it to "Не".
      if (!agree) FInput->Key(ask, "Tab");
      FInput->Key(ask, "space");
      WaitUntilGone(ask);
      if (!agree) {
        EXPECT_EQ(FDb->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0) << "\"Не\" added the file";
        // The load button has the focus again; the next round's Tab is to come back to it.
        FInput->Key(mainWindow, "shift+Tab");
      } else {
        const std::string added = WaitForWindow(kInformation);
        FInput->Key(added, "space");
        WaitUntilGone(added);
        EXPECT_EQ(FDb->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'VMR2Client.exe'"), 1);
      }
    }

    CloseWithAltF4(mainWindow);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

}  // namespace
