// The shell stand-in without boxes: item lists, the built-in "shell32.dll", SendMessageA, and the
// network's computers read from a real Avahi daemon of the test's own, beside the machine's.
#include "Shell.h"

#include "Controls.h"
#include "HeadlessWidgetSet.h"
#include "Libraries.h"
#include "TestAvahi.h"
#include "ScopedComputerSource.h"
#include "WidgetSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The client library reads the system bus's address once per process, so the suite fixes it
// before anything runs: a bus of our own that runs only while the daemon tests run.
[[maybe_unused]] const bool BusAddressSet = (avahitest::UseTestBus(), true);

// --- Item lists and the module

TEST(Shell, TheNetworkFolderIsAnItemListOfItsOwn) {
  // A source that is available but lists no computers, so the network folder can be opened without
  // any daemon on the machine.
  class TNetwork : public TNetworkComputerSource {
  public:
    bool Available() override { return true; }
    std::vector<AnsiString> Computers() override { return {}; }
  } network;
  TScopedComputerSource source(&network);
  // The count is compared with its value at the start, so lists that are alive for other reasons
  // do not disturb the test.
  int live = LiveItemListCount();
  LPITEMIDLIST root = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root), S_OK);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(LiveItemListCount(), live + 1);
  // The buffer starts with text so that the check for an empty string proves the failing call
  // cleared it.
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
  // The pointer starts as a non-null value, so the null seen afterwards must have been written by
  // the refusing call.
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
  // The library is found with or without its extension and in either case, and both loads give the
  // same handle. The two FreeLibrary calls at the end pair with these two loads.
  HMODULE shell = LoadLibraryA("shell32.dll");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(LoadLibraryA("SHELL32"), shell);
  // MAKEINTRESOURCEA passes the number 155 in the pointer itself, so the lookup must tell an
  // ordinal from a name before it reads any characters. Ordinal and name lead to the same
  // function.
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
  // The address of a local variable serves as a window handle that no open box can own.
  int window = 0;
  EXPECT_EQ(SendMessageA(&window, BFFM_SETSTATUSTEXTA, 1, reinterpret_cast<LPARAM>("text")), 0);
  EXPECT_EQ(SendMessageA(nullptr, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>("/tmp")), 0);
}

TEST(Shell, BrowsingWithoutAWidgetSetRaises) {
  TWidgetSet* previous = SetWidgetSet(nullptr);
  BROWSEINFOA bi{};
  EXPECT_THROW(SHBrowseForFolderA(&bi), EInvalidOperation);
  // A null request returns null even with no widget set installed, so the argument has to be
  // checked before the widget set is asked for.
  EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
  SetWidgetSet(previous);
}

// --- The network through Avahi

TEST(AvahiComputers, WithoutADaemonTheNetworkIsNotAvailable) {
  // The bus of the daemon tests must not be up yet or any more, otherwise the source would find a
  // daemon and the checks below would mean nothing.
  ASSERT_FALSE(fs::exists(avahitest::Folder())) << "the test bus is running";
  auto source = CreateAvahiComputerSource(500);
  EXPECT_FALSE(source->Available());
  EXPECT_TRUE(source->Computers().empty());
  EXPECT_EQ(source->Search(), nullptr);

  TNetworkComputerSource* previous = SetNetworkComputerSource(nullptr);  // the Avahi source
  LPITEMIDLIST root = reinterpret_cast<LPITEMIDLIST>(1);
  HRESULT hr = SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_NE(static_cast<uint32_t>(hr) & 0x80000000u, 0u);
  EXPECT_EQ(root, nullptr);
  SetNetworkComputerSource(previous);
}

// Failure messages go out as UTF-8, so the names are converted from the code page first.
std::string Listed(const std::vector<AnsiString>& names) {
  std::string listed;
  for (const AnsiString& name : names) listed += " [" + AnsiToUtf8(name) + "]";
  return listed;
}

bool Has(const std::vector<AnsiString>& names, const AnsiString& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What this process holds open: a client of the daemon that was left behind keeps its socket.
int OpenDescriptors() {
  // The iterator's own descriptor for the folder is counted too. Compare two results of this
  // function, where it cancels out, and do not read one as an exact number.
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
// Linux keeps one folder under /proc/self/task for each live thread.
int Threads() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The hosts of the test network. The database server announces nothing but its Firebird port.
constexpr const char* kDbServer = "velmora-db.local";
constexpr const char* kDbAddress = "127.0.0.42";

// One daemon serves the whole suite: it is started and given its hosts once, and the tests share
// it through static members. A host published by one test is therefore visible to the next until
// it is withdrawn.
class AvahiDaemon : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    try {
      FDaemon = std::make_unique<avahitest::TDaemon>();
    } catch (const std::exception& e) {
      // The reason is kept instead of thrown on, so that SetUp can show it in each test of the
      // suite.
      FProblem = e.what();
      return;
    }
    // The address is published before the service that names this host. With avahi-publish's
    // options, -a announces an address, -R leaves out its reverse record, and -s announces a
    // service on the host given by -H.
    FDaemon->Publish({"-a", "-R", kDbServer, kDbAddress});
    FDaemon->Publish({"-s", "-H", kDbServer, "Velmora DB", "_gds_db._tcp", "3050"});
    FDaemon->Publish({"-s", "-H", "velmora-test-pc.local", "Velmora test PC", "_smb._tcp", "445"});
    FDaemon->Publish({"-s", "-H", "velmora-test-nas.local", "Velmora test NAS", "_ssh._tcp", "22"});
    // The second service of the same host: it must not bring the host into the list twice.
    FDaemon->Publish({"-s", "-H", "velmora-test-nas.local", "Velmora test NAS", "_workstation._tcp", "9"});
    FDaemon->Publish({"-s", "-H", "счетоводство.local", "Счетоводство", "_sftp-ssh._tcp", "22"});
    // A name that the box cannot show as it is.
    FDaemon->Publish({"-s", "-H", "東京.local", "Tokyo", "_ipp._tcp", "631"});
  }
  static void TearDownTestSuite() { FDaemon.reset(); }

  // A fatal failure in SetUp makes googletest skip the test's body, which would otherwise use a
  // null daemon.
  void SetUp() override { ASSERT_TRUE(FDaemon) << FProblem; }

  // The computers once the published ones are all announced.
  static std::vector<AnsiString> ComputersOnceAnnounced(const std::vector<AnsiString>& expected) {
    // Announcements arrive over time, so the list is read again until it holds each expected name.
    // When the wait runs out, the last list is still returned, and the caller can report what is
    // missing.
    auto source = CreateAvahiComputerSource(3000);
    std::vector<AnsiString> found;
    avahitest::WaitFor(
        [&] {
          found = source->Computers();
          return std::all_of(expected.begin(), expected.end(), [&](const AnsiString& name) { return Has(found, name); });
        },
        20);
    return found;
  }

  static inline std::unique_ptr<avahitest::TDaemon> FDaemon;
  static inline std::string FProblem;
};

TEST_F(AvahiDaemon, EveryHostThatAnnouncesAServiceIsListedOnceByItsMdnsName) {
  const std::vector<AnsiString> expected = {kDbServer, "velmora-test-nas.local", "velmora-test-pc.local",
                                            "счетоводство.local"_cp};
  std::vector<AnsiString> found = ComputersOnceAnnounced(expected);
  for (const AnsiString& name : expected)
    EXPECT_TRUE(Has(found, name)) << AnsiToUtf8(name) << " is missing; found:" << Listed(found) << "\n"
                                  << FDaemon->Log();
  // This host announced both _ssh._tcp and _workstation._tcp, yet has one entry.
  EXPECT_EQ(std::count(found.begin(), found.end(), "velmora-test-nas.local"), 1) << Listed(found);
  // A question mark is the usual substitute for a character the code page lacks, so the host with
  // the Japanese name must not show up as a string of them.
  for (const AnsiString& name : found)
    EXPECT_EQ(name.find('?'), std::string::npos) << "a name that cp1251 cannot hold:" << Listed(found);
  // The order ignores case, so the check compares lower-cased names, as a plain comparison would
  // put capitals first.
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const AnsiString& a, const AnsiString& b) {
    return AnsiLowerCase(a) < AnsiLowerCase(b);
  })) << Listed(found);
}

TEST_F(AvahiDaemon, TheNameOfAListedHostResolvesToItsAddress) {
  ASSERT_TRUE(Has(ComputersOnceAnnounced({kDbServer}), kDbServer));
  // getent's ahosts database is getaddrinfo, through nsswitch.conf and nss-mdns.
  avahitest::TRunResult r = avahitest::Run(FDaemon->Inside({"getent", "ahostsv4", kDbServer}));
  ASSERT_EQ(r.ExitCode, 0) << r.Output << "\n(is libnss-mdns installed, with mdns4_minimal in the hosts line of "
                                          "/etc/nsswitch.conf?)";
  // getent starts each line with the address and may repeat it for several socket types; the first
  // word of the output is enough.
  std::istringstream lines(r.Output);
  std::string address;
  lines >> address;
  EXPECT_EQ(address, kDbAddress) << r.Output;
}

// The box as a user meets it: open at once, filled while the network answers.
class TComputerBox : public THeadlessWidgetSet {
public:
  // The test's answer to the box. Set it before browsing, since calling an empty std::function
  // throws; returning nullopt stands for Cancel.
  std::function<std::optional<AnsiString>(const TComputerBrowseRequest&)> OnOpen;
  std::optional<AnsiString> BrowseForComputer(const TComputerBrowseRequest& request) override {
    return OnOpen(request);
  }
};

TEST_F(AvahiDaemon, TheBoxOpensAtOnceAndGetsTheHostsThatArriveWhileItIsOpen) {
  ASSERT_TRUE(Has(ComputersOnceAnnounced({kDbServer}), kDbServer));
  TNetworkComputerSource* previousSource = SetNetworkComputerSource(nullptr);
  TComputerBox box;
  TWidgetSet* previousWidgetSet = SetWidgetSet(&box);
  const AnsiString late = "velmora-late.local";
  std::vector<AnsiString> atOpening, atEnd;
  // Stays -1 unless the late host was really published, so the clean-up below withdraws only what
  // exists.
  int published = -1;
  box.OnOpen = [&](const TComputerBrowseRequest& request) -> std::optional<AnsiString> {
    // The names known at opening are saved before anything is published, which lets the test show
    // that the late host was not among them.
    atOpening = request.Computers;
    if (!request.Search) return std::nullopt;
    // Announced only now that the box is open: it can reach the box only through the search.
    published = FDaemon->Publish({"-s", "-H", late, "Late", "_gds_db._tcp", "3050"});
    avahitest::WaitFor(
        [&] {
          // A poll without a result leaves the last list in place; one with a result replaces it
          // whole. The final list must therefore still hold the database server beside the late
          // host.
          if (auto names = request.Search->Poll()) atEnd = *names;
          return Has(atEnd, late);
        },
        20);
    if (!Has(atEnd, late)) return std::nullopt;
    return late;
  };
  char name[MAX_PATH] = "";
  BROWSEINFOA bi{};
  bi.pszDisplayName = name;
  bi.ulFlags = BIF_BROWSEFORCOMPUTER;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  // The globals are put back before any ASSERT can leave the function, because the widget set
  // points at a local object that dies with this test.
  SetWidgetSet(previousWidgetSet);
  SetNetworkComputerSource(previousSource);
  // Withdrawn so that the late host does not stay in the network of the tests that follow.
  if (published >= 0) FDaemon->Unpublish(published);

  EXPECT_FALSE(Has(atOpening, late)) << "the box opened only after the late host was announced";
  EXPECT_TRUE(Has(atEnd, kDbServer)) << Listed(atEnd);
  ASSERT_NE(chosen, nullptr) << "the late host never reached the open box:" << Listed(atEnd);
  EXPECT_EQ(AnsiString(name), late);
  ILFree(chosen);
}

TEST_F(AvahiDaemon, CancelWhileTheBoxFillsLeavesNothingBehind) {
  TNetworkComputerSource* previousSource = SetNetworkComputerSource(nullptr);
  TComputerBox box;
  TWidgetSet* previousWidgetSet = SetWidgetSet(&box);
  bool searching = false;
  int threads = -1, descriptors = -1;
  box.OnOpen = [&](const TComputerBrowseRequest& request) -> std::optional<AnsiString> {
    // Recorded inside the box: Cancel has to hit a search that is still running, or the test would
    // prove nothing about stopping one.
    searching = request.Search != nullptr && !request.Search->Finished();
    threads = Threads();
    return std::nullopt;  // Cancel at once
  };
  // The baseline is taken before browsing. Threads are compared while the box is open, which would
  // reveal a worker of the search; descriptors are compared after it closed, when the connection
  // must be gone.
  const int threadsBefore = Threads(), descriptorsBefore = OpenDescriptors();
  BROWSEINFOA bi{};
  bi.ulFlags = BIF_BROWSEFORCOMPUTER;
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  descriptors = OpenDescriptors();
  SetWidgetSet(previousWidgetSet);
  SetNetworkComputerSource(previousSource);
  EXPECT_TRUE(searching) << "the search was over before the box opened";
  EXPECT_EQ(threads, threadsBefore) << "the search runs a thread";
  EXPECT_EQ(descriptors, descriptorsBefore) << "the search's connection to the daemon outlived the box";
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

TEST_F(AvahiDaemon, AStoppedDaemonEndsTheSearchAndTakesTheNetworkAway) {
  // Last in the suite: it ends the daemon the others use.
  auto source = CreateAvahiComputerSource(500);
  // The network must be available first, or its absence after the stop would say nothing.
  ASSERT_TRUE(source->Available());
  // The search is started before the daemon stops, so it holds a connection that has to notice the
  // loss.
  std::unique_ptr<TComputerSearch> search = source->Search();
  ASSERT_NE(search, nullptr);
  FDaemon->StopDaemon();
  EXPECT_TRUE(avahitest::WaitFor(
      [&] {
        // The search runs no thread of its own, so it is polled each time before being asked
        // whether it has finished.
        search->Poll();
        return search->Finished();
      },
      10));
  // The stop may take a moment to show, so the source is asked repeatedly; only then are the empty
  // list and the null search checked.
  EXPECT_TRUE(avahitest::WaitFor([&] { return !source->Available(); }, 10));
  EXPECT_TRUE(source->Computers().empty());
  EXPECT_EQ(source->Search(), nullptr);
}

}  // namespace
