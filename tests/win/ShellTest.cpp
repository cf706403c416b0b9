// The shell stand-in without boxes: item lists, the built-in "shell32.dll", SendMessageA, and the
// network's computers read from a real Avahi daemon on a D-Bus system bus of the test's own.
#include "Shell.h"

#include "Controls.h"
#include "Libraries.h"
#include "ScopedComputerSource.h"
#include "WidgetSet.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The client library reads the system bus's address once per process, so the suite fixes it
// before anything runs: a bus of our own that runs only while the daemon tests run.
fs::path BusFolder() {
  static const fs::path folder = fs::temp_directory_path() / ("vu-avahi-" + std::to_string(getpid()));
  return folder;
}
std::string BusAddress() { return "unix:path=" + (BusFolder() / "system_bus_socket").string(); }
[[maybe_unused]] const bool BusAddressSet = (setenv("DBUS_SYSTEM_BUS_ADDRESS", BusAddress().c_str(), 1), true);

// --- Item lists and the module

TEST(Shell, TheNetworkFolderIsAnItemListOfItsOwn) {
  class TNetwork : public TNetworkComputerSource {
  public:
    bool Available() override { return true; }
    std::vector<AnsiString> Computers() override { return {}; }
  } network;
  TScopedComputerSource source(&network);
  int live = LiveItemListCount();
  LPITEMIDLIST root = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root), S_OK);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(LiveItemListCount(), live + 1);
  char path[MAX_PATH] = "untouched";
  EXPECT_EQ(SHGetPathFromIDListA(root, path), FALSE_) << "the network has no file-system path";
  EXPECT_STREQ(path, "");
  ILFree(root);
  EXPECT_EQ(LiveItemListCount(), live);
  ILFree(root);  // a list already released is not ours any more: ignored
  ILFree(nullptr);
  EXPECT_EQ(LiveItemListCount(), live);
}

TEST(Shell, SpecialFolderLocationRefusesWhatItDoesNotKnow) {
  LPITEMIDLIST pidl = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &pidl), E_INVALIDARG);
  EXPECT_EQ(pidl, nullptr);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, nullptr), E_INVALIDARG);
}

TEST(Shell, PathOfAnItemListGuardsItsBuffer) {
  EXPECT_EQ(SHGetPathFromIDListA(nullptr, nullptr), FALSE_);
  char path[MAX_PATH] = "untouched";
  EXPECT_EQ(SHGetPathFromIDListA(nullptr, path), FALSE_);
  EXPECT_STREQ(path, "");
  ITEMIDLIST* stranger = reinterpret_cast<ITEMIDLIST*>(path);  // not one of ours: never read
  EXPECT_EQ(SHGetPathFromIDListA(stranger, path), FALSE_);
}

TEST(Shell, TheBuiltInShellLibraryExportsItsFunctions) {
  HMODULE shell = LoadLibraryA("shell32.dll");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(LoadLibraryA("SHELL32"), shell);
  EXPECT_EQ(GetProcAddress(shell, MAKEINTRESOURCEA(155)), reinterpret_cast<FARPROC>(&ILFree));
  EXPECT_EQ(GetProcAddress(shell, "ILFree"), reinterpret_cast<FARPROC>(&ILFree));
  EXPECT_EQ(GetProcAddress(shell, "SHBrowseForFolderA"), reinterpret_cast<FARPROC>(&SHBrowseForFolderA));
  EXPECT_EQ(GetProcAddress(shell, "SHGetPathFromIDListA"), reinterpret_cast<FARPROC>(&SHGetPathFromIDListA));
  EXPECT_EQ(GetProcAddress(shell, "SHGetSpecialFolderLocation"),
            reinterpret_cast<FARPROC>(&SHGetSpecialFolderLocation));
  EXPECT_EQ(GetProcAddress(shell, MAKEINTRESOURCEA(154)), nullptr);
  EXPECT_EQ(GetProcAddress(shell, "NoSuchEntry"), nullptr);
  EXPECT_EQ(FreeLibrary(shell), TRUE_);
  EXPECT_EQ(FreeLibrary(shell), TRUE_);
}

TEST(Shell, MessagesToAWindowThatIsNoBoxAreIgnored) {
  int window = 0;
  EXPECT_EQ(SendMessageA(&window, BFFM_SETSTATUSTEXTA, 1, reinterpret_cast<LPARAM>("text")), 0);
  EXPECT_EQ(SendMessageA(nullptr, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>("/tmp")), 0);
}

TEST(Shell, BrowsingWithoutAWidgetSetRaises) {
  TWidgetSet* previous = SetWidgetSet(nullptr);
  BROWSEINFOA bi{};
  EXPECT_THROW(SHBrowseForFolderA(&bi), EInvalidOperation);
  EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
  SetWidgetSet(previous);
}

// --- The network through Avahi

TEST(AvahiComputers, WithoutADaemonTheNetworkIsNotAvailable) {
  ASSERT_FALSE(fs::exists(BusFolder())) << "the test bus is running";
  auto source = CreateAvahiComputerSource(500);
  EXPECT_FALSE(source->Available());
  EXPECT_TRUE(source->Computers().empty());

  TNetworkComputerSource* previous = SetNetworkComputerSource(nullptr);  // the Avahi source
  LPITEMIDLIST root = reinterpret_cast<LPITEMIDLIST>(1);
  HRESULT hr = SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_NE(static_cast<uint32_t>(hr) & 0x80000000u, 0u);
  EXPECT_EQ(root, nullptr);
  SetNetworkComputerSource(previous);
}

// A child process that ends with the test process at the latest.
class TChild {
public:
  TChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    FName = argv[0];
    pid_t parent = getpid();
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> args, envp;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~TChild() { Stop(); }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  bool Running() {
    if (FPid <= 0) return false;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = 0;
      return false;
    }
    return true;
  }
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
        FPid = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = 0;
  }
  const std::string& Name() const { return FName; }

private:
  pid_t FPid = 0;
  std::string FName;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitFor(const std::function<bool()>& ready, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ready();
}

// A D-Bus system bus and an Avahi daemon of the test's own, on the loopback interface only, with
// hosts published through avahi-publish. The daemon's pid file is the machine's one, so test
// processes take turns through a lock file.
class AvahiDaemon : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FLock = open((fs::temp_directory_path() / "vu-avahi-test.lock").c_str(), O_RDWR | O_CREAT, 0666);
    if (FLock >= 0) flock(FLock, LOCK_EX);
    FDir = BusFolder();
    if (!fs::create_directory(FDir)) return Fail("cannot make " + FDir.string());
    fs::path busSocket = FDir / "system_bus_socket";
    FBus = BusAddress();
    std::ofstream(FDir / "bus.conf") << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>)" << FBus << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
    std::ofstream(FDir / "avahi-daemon.conf") << "[server]\nhost-name=vu-avahi-test\nuse-ipv4=yes\nuse-ipv6=no\n"
                                                 "allow-interfaces=lo\nenable-dbus=yes\n"
                                                 "[wide-area]\nenable-wide-area=no\n"
                                                 "[publish]\npublish-workstation=no\npublish-hinfo=no\n";
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DBUS_SYSTEM_BUS_ADDRESS=" + FBus};
    fs::path log = FDir / "daemons.log";
    FChildren.push_back(std::make_unique<TChild>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + (FDir / "bus.conf").string(), "--nofork"}, env,
        log));
    if (!WaitFor([&] { return fs::exists(busSocket) || !FChildren.back()->Running(); }, 10) || !fs::exists(busSocket))
      return Fail("the D-Bus daemon did not start");
    FChildren.push_back(std::make_unique<TChild>(
        std::vector<std::string>{"avahi-daemon", "-f", (FDir / "avahi-daemon.conf").string(), "--no-drop-root",
                                 "--no-chroot", "--no-rlimits", "--no-proc-title"},
        env, log));
    auto probe = CreateAvahiComputerSource(200);
    if (!WaitFor([&] { return probe->Available() || !FChildren.back()->Running(); }, 15) || !probe->Available())
      return Fail("the Avahi daemon did not start");
    Publish({"-s", "-H", "velmora-test-pc.local", "Velmora test PC", "_smb._tcp", "445"});
    Publish({"-s", "-H", "velmora-test-nas.local", "Velmora test NAS", "_ssh._tcp", "22"});
    Publish({"-s", "-H", "velmora-test-nas.local", "Velmora test NAS", "_workstation._tcp", "9"});
    Publish({"-s", "-H", "счетоводство.local", "Счетоводство", "_sftp-ssh._tcp", "22"});
    FReady = true;
  }

  static void TearDownTestSuite() {
    while (!FChildren.empty()) FChildren.pop_back();  // publishers first, the bus last
    if (!FDir.empty()) fs::remove_all(FDir);
    FDir.clear();
    if (FLock >= 0) close(FLock);  // releases the lock
    FLock = -1;
  }

  void SetUp() override {
    ASSERT_TRUE(FReady) << FProblem << "\n" << (FDir.empty() ? "" : ReadText(FDir / "daemons.log"));
  }

  static void Publish(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"avahi-publish"};
    argv.insert(argv.end(), args.begin(), args.end());
    FChildren.push_back(std::make_unique<TChild>(
        argv, std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DBUS_SYSTEM_BUS_ADDRESS=" + FBus},
        FDir / "daemons.log"));
  }
  static void Fail(const std::string& problem) { FProblem = problem; }

  static std::vector<AnsiString> ComputersOnceAnnounced(const std::vector<AnsiString>& expected) {
    auto source = CreateAvahiComputerSource(3000);
    std::vector<AnsiString> found;
    WaitFor(
        [&] {
          found = source->Computers();
          return std::all_of(expected.begin(), expected.end(), [&](const AnsiString& name) {
            return std::find(found.begin(), found.end(), name) != found.end();
          });
        },
        20);
    return found;
  }

  static inline int FLock = -1;
  static inline fs::path FDir;
  static inline std::string FBus;
  static inline std::string FProblem;
  static inline bool FReady = false;
  static inline std::vector<std::unique_ptr<TChild>> FChildren;
};

TEST_F(AvahiDaemon, TheAnnouncedHostsAreTheNetworksComputers) {
  std::vector<AnsiString> expected = {"velmora-test-nas", "velmora-test-pc", "счетоводство"_cp};
  std::vector<AnsiString> found = ComputersOnceAnnounced(expected);
  std::string listed;
  for (const AnsiString& name : found) listed += " [" + AnsiToUtf8(name) + "]";
  for (const AnsiString& name : expected)
    EXPECT_TRUE(std::find(found.begin(), found.end(), name) != found.end())
        << AnsiToUtf8(name) << " is missing; found:" << listed << "\n" << ReadText(FDir / "daemons.log");
  // Each host once, whatever it offers, without its domain; sorted by name.
  EXPECT_EQ(std::count(found.begin(), found.end(), "velmora-test-nas"), 1);
  for (const AnsiString& name : found) EXPECT_EQ(name.find(".local"), std::string::npos) << AnsiToUtf8(name);
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const AnsiString& a, const AnsiString& b) {
    return LowerCase(a) < LowerCase(b);
  }));
}

TEST_F(AvahiDaemon, WithTheDaemonTheNetworkFolderIsAvailable) {
  TNetworkComputerSource* previous = SetNetworkComputerSource(nullptr);
  int live = LiveItemListCount();
  LPITEMIDLIST root = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root), S_OK);
  EXPECT_NE(root, nullptr);
  ILFree(root);
  EXPECT_EQ(LiveItemListCount(), live);
  SetNetworkComputerSource(previous);
}

TEST_F(AvahiDaemon, AStoppedDaemonTakesTheNetworkAway) {
  // Last in the suite: it ends the daemon the others use.
  auto source = CreateAvahiComputerSource(500);
  ASSERT_TRUE(source->Available());
  for (auto& child : FChildren)
    if (child->Name() == "avahi-daemon") child->Stop();
  EXPECT_TRUE(WaitFor([&] { return !source->Available(); }, 10));
  EXPECT_TRUE(source->Computers().empty());
}

}  // namespace
