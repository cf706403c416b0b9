// Statement tracing through the real SQL monitor program. Each run has a channel folder of its own.
#include "IBSQLMonitor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

using fbtest::TestDatabase;

namespace {

std::string gChannel;

class ChannelEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    char tmpl[] = "/tmp/vu-sqlmonitor-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);  // mode 0700
    gChannel = tmpl;
    setenv("VU_SQLMONITOR_DIR", tmpl, 1);
  }
  void TearDown() override { std::filesystem::remove_all(gChannel); }
};
const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new ChannelEnvironment);

// The monitor program as a child, with its standard output and error read back.
class Monitor {
public:
  Monitor() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      execl(VU_SQLMONITOR_EXE, VU_SQLMONITOR_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FOut = out[0];
  }
  ~Monitor() {
    Stop();
    close(FOut);
  }
  // Reads until `text` appeared or the child ended or `ms` passed; returns whether it appeared.
  bool WaitFor(const std::string& text, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (FText.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{FOut, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[65536];
      ssize_t n = read(FOut, buf, sizeof buf);
      if (n <= 0) return FText.find(text) != std::string::npos;
      FText.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Ends the child (SIGTERM unless it ended already) and gives its exit code.
  int Stop() {
    if (FPid > 0) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, &status, 0);
      }
      FExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      FPid = -1;
      WaitFor("\x01", 200);  // collect what is left
    }
    return FExit;
  }
  // Waits for the child to end by itself and gives its exit code.
  int Wait() {
    if (FPid > 0) {
      int status = 0;
      waitpid(FPid, &status, 0);
      FExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      FPid = -1;
    }
    return FExit;
  }
  const std::string& Text() const { return FText; }

private:
  pid_t FPid = -1;
  int FOut = -1;
  int FExit = -1;
  std::string FText;
};

void WaitDetached() {
  for (int i = 0; i < 100 && ibx::SQLMonitorAttached(); ++i) usleep(20000);
}

void RunQuery(Connected& c, const AnsiString& sql) {
  std::unique_ptr<TIBQuery> q(c.NewQuery(sql));
  q->Open();
}

TEST(Monitor, TracesPreparedExecutedAndFetchedStatementsOnlyWhileAttached) {
  TestDatabase db;
  Connected conn(db);
  const std::string password = db.Config().Password;
  RunQuery(conn, "SELECT 'BEFORE_MONITOR' FROM RDB$DATABASE");  // starts the writer; nobody listens

  Monitor monitor;
  ASSERT_TRUE(monitor.WaitFor("listening on")) << monitor.Text();
  ASSERT_TRUE(ibx::SQLMonitorWaitAttached(5000));

  std::unique_ptr<TIBQuery> ins(conn.NewQuery(
      "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, :VER_MINOR, "
      ":VER_RELEASE, :VER_BUILD)"));
  ins->SetName("InsertQuery");
  ins->ParamByName("FILE_NAME")->SetAsString("Файл.exe"_cp);
  std::string blob;
  while (blob.size() < 100000) blob += "BLOB-BYTES-NEVER-TRACED ";
  blob.resize(100000);
  TMemoryStream s;
  s.WriteBuffer(blob.data(), static_cast<int64_t>(blob.size()));
  ins->ParamByName("FILE_DATA")->LoadFromStream(&s, ftBlob);
  ins->ParamByName("VER_MAJOR")->SetAsInteger(1);
  ins->ParamByName("VER_MINOR")->SetAsInteger(2);
  ins->ParamByName("VER_RELEASE")->SetAsInteger(3);
  ins->ParamByName("VER_BUILD")->SetAsInteger(4);
  ins->ExecSQL();
  RunQuery(conn, "SELECT FIRST 1 ID FROM APP_UPDATE -- PASSWORD 'hunter2'");
  RunQuery(conn, "SELECT 'LAST_ONE' FROM RDB$DATABASE");

  ASSERT_TRUE(monitor.WaitFor("[Fetch] SELECT 'LAST_ONE'")) << monitor.Text();
  const std::string& t = monitor.Text();
  for (const char* expected :
       {"InsertQuery: [Prepare] INSERT INTO APP_UPDATE", "InsertQuery: [Execute] INSERT INTO APP_UPDATE",
        "  FILE_NAME = 'Файл.exe'", "  FILE_DATA = <BLOB 100000 bytes>", "  VER_MAJOR = 1", "  VER_BUILD = 4",
        "[Prepare] SELECT FIRST 1 ID FROM APP_UPDATE", "Plan: PLAN (APP_UPDATE NATURAL)", "PASSWORD '***'",
        "[Application: ibx_monitor_tests]"})
    EXPECT_NE(t.find(expected), std::string::npos) << expected << "\n" << t;
  for (const std::string& absent : {std::string("BEFORE_MONITOR"), std::string("BLOB-BYTES"), std::string("hunter2"), password})
    EXPECT_EQ(t.find(absent), std::string::npos) << absent;

  // A connection without tracing offers nothing.
  {
    Connected quiet(db);
    quiet.Database->SetTraceFlags({});
    RunQuery(quiet, "SELECT 'UNTRACED' FROM RDB$DATABASE");
    RunQuery(conn, "SELECT 'TRACED_AGAIN' FROM RDB$DATABASE");
    ASSERT_TRUE(monitor.WaitFor("TRACED_AGAIN"));
    EXPECT_EQ(monitor.Text().find("UNTRACED"), std::string::npos);
    quiet.Disconnect();
  }

  EXPECT_EQ(monitor.Stop(), 0);
  WaitDetached();
  EXPECT_FALSE(ibx::SQLMonitorAttached());
  RunQuery(conn, "SELECT 'AFTER_MONITOR' FROM RDB$DATABASE");  // dropped, and nothing hangs
  conn.Disconnect();
}

TEST(Monitor, OneMonitorAtATime) {
  Monitor first;
  ASSERT_TRUE(first.WaitFor("listening on"));
  Monitor second;
  EXPECT_TRUE(second.WaitFor("another SQL monitor is attached")) << second.Text();
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(first.Stop(), 0);
  // The socket goes with the monitor; a new one starts.
  Monitor third;
  EXPECT_TRUE(third.WaitFor("listening on")) << third.Text();
}

// A stand-in listener on the channel's socket, to see whether the writer connects to it.
struct FakeListener {
  explicit FakeListener(const std::string& path) {
    Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    unlink(path.c_str());
    bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(Fd, 4);
  }
  ~FakeListener() { close(Fd); }
  bool Accepted() {
    int c = accept(Fd, nullptr, nullptr);
    if (c < 0) return false;
    close(c);
    return true;
  }
  int Fd;
};

TEST(Monitor, AChannelOpenToOthersOrOwnedByAnotherUserIsRefused) {
  std::string open = gChannel + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  setenv("VU_SQLMONITOR_DIR", open.c_str(), 1);
  struct Restore {
    ~Restore() { setenv("VU_SQLMONITOR_DIR", gChannel.c_str(), 1); }
  } restore;

  EXPECT_NE(ibx::CheckSQLMonitorChannelDir(open).find("open to other users"), std::string::npos);
  {
    Monitor m;
    EXPECT_TRUE(m.WaitFor("open to other users")) << m.Text();
    EXPECT_EQ(m.Wait(), 1);
  }
  // The writer does not connect to a listener there either.
  WaitDetached();
  FakeListener fake(open + "/monitor.sock");
  EXPECT_FALSE(ibx::SQLMonitorWaitAttached(800));
  EXPECT_FALSE(fake.Accepted());

  // Owned by another user: as root we hand a folder to nobody; otherwise / belongs to root.
  std::string foreign = "/";
  if (geteuid() == 0) {
    foreign = gChannel + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  EXPECT_NE(ibx::CheckSQLMonitorChannelDir(foreign).find("belongs to another user"), std::string::npos);
  EXPECT_EQ(ibx::CheckSQLMonitorChannelDir(gChannel), "");
  EXPECT_NE(ibx::CheckSQLMonitorChannelDir(gChannel + "/missing"), "");
}

}  // namespace
