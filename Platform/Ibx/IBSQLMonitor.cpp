/*
 * Hands trace texts from the program's threads to one background thread, which owns the connection
 * to the monitor. Writer() builds the single TraceWriter at first use; Post puts a framed copy on
 * a queue under FLock and wakes the thread through a pipe. Run loops around poll: it connects or
 * reconnects, flushes the queue and detaches when the peer is gone. Callers learn of the
 * connection only through the atomic FAttached. At program exit Stop lets the thread drain the
 * queue for a bounded time and joins it.
 */
#include "IBSQLMonitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace ibx {

// A variable that is set but empty counts as unset, and the next choice is tried.
std::string SQLMonitorChannelDir() {
  if (const char* d = std::getenv("VU_SQLMONITOR_DIR"); d && *d) return d;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/vu-sqlmonitor";
  return "/tmp/vu-sqlmonitor-" + std::to_string(geteuid());
}

std::string SQLMonitorSocketPath() { return SQLMonitorChannelDir() + "/monitor.sock"; }

// lstat looks at the entry itself, so a symbolic link is refused even when it points to a folder.
// The mask 077 covers the group and other bits: 0700 passes, 0750 leaves 050 and is refused.
std::string CheckSQLMonitorChannelDir(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return "the channel folder " + dir + " does not exist";
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (st.st_uid != geteuid()) return "the channel folder " + dir + " belongs to another user";
  if (st.st_mode & 077) return "the channel folder " + dir + " is open to other users; it must have mode 0700";
  return {};
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kQueueLimit = 16u << 20;  // bytes waiting for a slow monitor
constexpr auto kRetry = std::chrono::milliseconds(250);

// Connects to the monitor when the channel is ours and the peer runs as this user; else -1.
int ConnectToMonitor() {
  std::string dir = SQLMonitorChannelDir();
  if (!CheckSQLMonitorChannelDir(dir).empty()) return -1;
  std::string path = dir + "/monitor.sock";
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero byte, so one as long as the array is refused rather
  // than cut.
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    close(fd);
    return -1;
  }
  // From here on send takes what fits and returns, which keeps Run free to watch the wake pipe and
  // the deadline.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// FQueue, FQueued and FStopping are shared and guarded by FLock. FSocket, FSent and FNextTry
// belong to the writer thread once the constructor has started it.
class TraceWriter {
public:
  TraceWriter() {
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) FWake[0] = FWake[1] = -1;
    // The first statement already reaches a monitor that is listening.
    FSocket = ConnectToMonitor();
    FAttached = FSocket >= 0;
    FNextTry = Clock::now() + kRetry;
    FThread = std::thread([this] { Run(); });
  }

  void Post(const AnsiString& text) {
    if (!FAttached.load(std::memory_order_acquire)) return;
    uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(text.size(), kMaxTraceFrame));
    std::string frame(4 + n, '\0');
    // Lowest byte first: a text of 300 bytes (0x12C) starts with 2C 01 00 00, and its frame is 304
    // bytes long.
    for (int k = 0; k < 4; ++k) frame[static_cast<std::size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
    std::memcpy(frame.data() + 4, text.data(), n);
    {
      std::lock_guard<std::mutex> lock(FLock);
      // A frame that does not fit is dropped whole, because a part of one would shift the lengths
      // the monitor reads after it.
      if (FStopping || FQueued + frame.size() > kQueueLimit) return;
      FQueued += frame.size();
      FQueue.push_back(std::move(frame));
    }
    // The wake byte follows the push, so a thread that has drained the pipe finds the frame at its
    // next Pending().
    Wake();
  }

  bool Attached() const { return FAttached.load(std::memory_order_acquire); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FStopping) return;
      FStopping = true;
    }
    Wake();
    if (FThread.joinable()) FThread.join();
  }

private:
  void Wake() {
    if (FWake[1] >= 0) {
      char b = 1;
      // When the pipe is full the write fails and nothing is lost: the bytes already in it end the
      // poll.
      [[maybe_unused]] ssize_t r = write(FWake[1], &b, 1);
    }
  }

  void Detach() {
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
    FAttached.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.clear();
    FQueued = 0;
    // A leftover FSent would start the next monitor in the middle of a frame.
    FSent = 0;
  }

  // Sends what the socket takes now; false when the monitor went away.
  bool Flush() {
    for (;;) {
      std::string* front = nullptr;
      {
        std::lock_guard<std::mutex> lock(FLock);
        if (FQueue.empty()) return true;
        front = &FQueue.front();  // only this thread pops, so it stays valid
      }
      ssize_t n = send(FSocket, front->data() + FSent, front->size() - FSent, MSG_NOSIGNAL);
      // A full socket buffer is no failure: the frame stays at the front, and FSent tells where to
      // go on.
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      FSent += static_cast<std::size_t>(n);
      if (FSent == front->size()) {
        std::lock_guard<std::mutex> lock(FLock);
        FQueued -= front->size();
        FQueue.pop_front();
        FSent = 0;
      }
    }
  }

  bool Pending() {
    std::lock_guard<std::mutex> lock(FLock);
    return !FQueue.empty();
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(FLock);
    return FStopping;
  }

  void Run() {
    Clock::time_point deadline{};
    for (;;) {
      bool stopping = Stopping();
      if (stopping) {
        // At program end the monitor gets what is queued, for a second at most.
        if (deadline == Clock::time_point{}) deadline = Clock::now() + std::chrono::seconds(1);
        if (FSocket < 0 || !Pending() || Clock::now() >= deadline) break;
      }
      if (FSocket < 0 && !stopping && Clock::now() >= FNextTry) {
        FSocket = ConnectToMonitor();
        FAttached.store(FSocket >= 0, std::memory_order_release);
        FNextTry = Clock::now() + kRetry;
      }
      // POLLOUT is asked for only with frames waiting; an idle socket is nearly always writable
      // and would make poll return at once, over and over.
      pollfd fds[2] = {{FWake[0], POLLIN, 0}, {FSocket, static_cast<short>(POLLIN | (Pending() ? POLLOUT : 0)), 0}};
      int count = FSocket >= 0 ? 2 : 1;
      int r = poll(fds, static_cast<nfds_t>(count), static_cast<int>(kRetry.count()));
      if (r < 0 && errno != EINTR) std::this_thread::sleep_for(kRetry);
      char buf[64];
      while (FWake[0] >= 0 && read(FWake[0], buf, sizeof buf) > 0) {
      }
      if (FSocket < 0 || r <= 0) continue;
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        // The monitor sends nothing: readable means it closed its end.
        ssize_t n = recv(FSocket, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          Detach();
          continue;
        }
      }
      if ((fds[1].revents & POLLOUT) && !Flush()) Detach();
    }
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
    FAttached.store(false, std::memory_order_release);
  }

  std::thread FThread;
  std::mutex FLock;
  std::deque<std::string> FQueue;
  std::size_t FQueued = 0;
  std::size_t FSent = 0;  // bytes of the front frame already sent
  bool FStopping = false;
  std::atomic<bool> FAttached{false};
  int FSocket = -1;
  int FWake[2] = {-1, -1};
  Clock::time_point FNextTry;
};

std::mutex gWriterLock;
TraceWriter* gWriter = nullptr;  // kept after its stop, so a late trace finds it and is dropped

// The lock covers only the reading of the pointer, as Stop may wait about a second and other
// threads still call Writer().
void StopWriterAtExit() {
  TraceWriter* w;
  {
    std::lock_guard<std::mutex> lock(gWriterLock);
    w = gWriter;
  }
  if (w) w->Stop();
}

TraceWriter& Writer() {
  std::lock_guard<std::mutex> lock(gWriterLock);
  if (!gWriter) {
    // If the constructor throws, gWriter stays null and the next trace tries again.
    gWriter = new TraceWriter;
    std::atexit(StopWriterAtExit);
  }
  return *gWriter;
}

}  // namespace

void SQLMonitorPost(const AnsiString& text) {
  try {
    Writer().Post(text);
  } catch (...) {
    // Tracing never disturbs the statement it describes.
  }
}

bool SQLMonitorReady() {
  try {
    return Writer().Attached();
  } catch (...) {
    return false;
  }
}

bool SQLMonitorAttached() {
  std::lock_guard<std::mutex> lock(gWriterLock);
  return gWriter && gWriter->Attached();
}

// The state is checked before the time, so a timeout of 0 still makes one check.
bool SQLMonitorWaitAttached(int timeoutMs) {
  TraceWriter& w = Writer();
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!w.Attached()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace ibx
