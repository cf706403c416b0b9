/*
 * Forks, watches and ends the processes behind a private Avahi network. The TDaemon constructor
 * writes two configuration files into Folder(), starts the bus, waits for its socket, then starts
 * the Avahi daemon and polls Reachable(). Long-lived children are held as TProcess objects and
 * write to one log, while Run serves one-shot commands and captures their output. Reachable()
 * connects with this process's own environment, so UseTestBus() has to come before the first
 * TDaemon.
 */
#include "TestAvahi.h"

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace avahitest {

namespace fs = std::filesystem;

// A child process that ends with the test process at the latest.
class TProcess {
public:
  // An empty argv throws at at(0), before anything is forked. The pointer arrays borrow the
  // strings' storage and are complete before the fork, so the child allocates nothing.
  TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log)
      : FName(argv.at(0)) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      // The kernel sends this signal when the thread that forked ends, so a TProcess belongs on a
      // thread that outlives it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died before prctl took effect, no signal would come; the child then has
      // another parent and leaves by itself.
      if (getppid() != parent) _exit(127);
      // O_APPEND lets several children share the log without overwriting each other. If the open
      // fails, the child keeps the inherited stdout and stderr.
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execvpe(args[0], args.data(), envp.data());
      // Reached only when the program could not be executed. _exit skips the exit handlers and
      // stdio buffers copied from the parent.
      _exit(127);
    }
  }
  ~TProcess() { Stop(); }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  // Reaps the child when it has ended. FPid then becomes 0, so that Stop() cannot signal a number
  // the kernel may have given to another process.
  bool Running() {
    if (FPid <= 0) return false;
    if (waitpid(FPid, nullptr, WNOHANG) == FPid) FPid = 0;
    return FPid > 0;
  }
  // Asks with SIGTERM and polls 100 times at 20 ms, about 2 s, before SIGKILL and a blocking wait.
  // A second call finds FPid at 0 and does nothing.
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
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

private:
  pid_t FPid = 0;
  std::string FName;
};

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// This is the child's whole environment, not an addition to the inherited one.
std::vector<std::string> ChildEnv() {
  return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DBUS_SYSTEM_BUS_ADDRESS=" + BusAddress()};
}

}  // namespace

// The process id keeps test processes that run side by side in separate folders.
std::string Folder() {
  static const std::string folder = (fs::temp_directory_path() / ("vu-avahi-" + std::to_string(getpid()))).string();
  return folder;
}

std::string BusAddress() { return "unix:path=" + Folder() + "/bus"; }

void UseTestBus() { setenv("DBUS_SYSTEM_BUS_ADDRESS", BusAddress().c_str(), 1); }

// Drains the pipe while the command runs, so that output larger than the pipe's buffer cannot
// block it. A command that cannot be executed shows as exit code 127.
TRunResult Run(const std::vector<std::string>& argv, int seconds) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Without this close the parent would itself hold the write end open, and read would never
  // report end of file.
  close(out[1]);
  TRunResult result;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool killed = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t got = read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.Output.append(buf, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit with 3 gives 3; an end by signal 11 gives 128 + 11 = 139.
  result.ExitCode = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The check after the loop means that `ready` is asked at least once, even with 0 seconds. A slow
// `ready` can overrun the deadline, since it is not interrupted.
bool WaitFor(const std::function<bool()>& ready, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

TDaemon::TDaemon() : FFolder(Folder()) {
  // Clears what an earlier process with the same id may have left. Two TDaemons in one process
  // would share this folder, so only one may live at a time.
  fs::remove_all(FFolder);
  fs::create_directory(FFolder);
  fs::create_directory(FFolder + "/run");
  std::ofstream(FFolder + "/bus.conf") << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>)" << BusAddress() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
  // No services of the machine's own (/etc/avahi/services) get in: only what a test publishes.
  std::ofstream(FFolder + "/avahi-daemon.conf") << "[server]\nhost-name=vu-avahi-test\nuse-ipv4=yes\nuse-ipv6=no\n"
                                                   "allow-interfaces=lo\nenable-dbus=yes\n"
                                                   "[wide-area]\nenable-wide-area=no\n"
                                                   "[publish]\npublish-workstation=no\npublish-hinfo=no\n"
                                                   "publish-addresses=yes\n";
  // A constructor that throws gets no destructor call, so the catch block cleans up itself. Log()
  // is read into the message before the folder goes.
  try {
    FBus = Start({"dbus-daemon", "--config-file=" + FFolder + "/bus.conf", "--nofork"});
    const std::string busSocket = FFolder + "/bus";
    // The wait also ends when the bus process dies; the second look at the socket tells the two
    // outcomes apart.
    if (!WaitFor([&] { return fs::exists(busSocket) || !FBus->Running(); }, 10) || !fs::exists(busSocket))
      throw std::runtime_error("the test's D-Bus daemon did not start:\n" + Log());
    FDaemon = Start({VU_AVAHI_NS, "--net", FFolder + "/run", "avahi-daemon", "-f", FFolder + "/avahi-daemon.conf",
                     "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"});
    if (!WaitFor([&] { return Reachable() || !FDaemon->Running(); }, 20) || !Reachable())
      throw std::runtime_error("the test's Avahi daemon did not start:\n" + Log());
  } catch (...) {
    FDaemon.reset();
    FBus.reset();
    // The error_code overload keeps a failed removal from replacing the exception being rethrown.
    std::error_code ec;
    fs::remove_all(FFolder, ec);
    throw;
  }
}

TDaemon::~TDaemon() {
  FPublishers.clear();
  FDaemon.reset();
  FBus.reset();
  std::error_code ec;
  fs::remove_all(FFolder, ec);
}

std::unique_ptr<TProcess> TDaemon::Start(const std::vector<std::string>& argv) {
  return std::make_unique<TProcess>(argv, ChildEnv(), FFolder + "/daemons.log");
}

// The number is the index in FPublishers: 0 for the first call, 1 for the next. It returns without
// waiting for the record to appear, so callers poll for it.
int TDaemon::Publish(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"avahi-publish"};
  argv.insert(argv.end(), args.begin(), args.end());
  FPublishers.push_back(Start(argv));
  return static_cast<int>(FPublishers.size()) - 1;
}

// Stops the process but keeps its entry, so the other numbers stay valid. An unknown or negative
// id throws std::out_of_range.
void TDaemon::Unpublish(int id) { FPublishers.at(static_cast<std::size_t>(id))->Stop(); }

void TDaemon::StopDaemon() { FDaemon->Stop(); }

// Without the no-fail flag avahi_client_new gives null when there is no daemon. The poll object is
// never run, and it is freed after the client that uses it.
bool TDaemon::Reachable() {
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  if (!poll) return false;
  int error = 0;
  AvahiClient* client = avahi_client_new(
      avahi_simple_poll_get(poll), AvahiClientFlags(0), [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
  bool running = client && avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING;
  if (client) avahi_client_free(client);
  avahi_simple_poll_free(poll);
  return running;
}

// {"getent", "hosts"} becomes the launcher, the run folder, "getent", "hosts". An empty argv gives
// just the prefix, to which a caller can append a program.
std::vector<std::string> TDaemon::Inside(const std::vector<std::string>& argv) const {
  std::vector<std::string> line = {VU_AVAHI_NS, FFolder + "/run"};
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

std::string TDaemon::Log() const { return ReadText(FFolder + "/daemons.log"); }

}  // namespace avahitest
