// sqlmonitor: receives the statement traces of the programs that run as this user and prints
// them, one block per statement, as UTF-8 on standard output.
//
//   sqlmonitor [--count N]     stop after N traces (default: run until interrupted)
//
// The channel is a Unix socket in a folder of this user closed to everybody else (see
// IBSQLMonitor.h); a folder that another user owns or may enter is refused, and so is a peer that
// runs as another user.
#include "IBSQLMonitor.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

int Fail(const std::string& msg) {
  std::fprintf(stderr, "sqlmonitor: %s\n", msg.c_str());
  return 1;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

// Someone listens on the socket already.
bool Listening(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Address(path);
  bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return up;
}

void Print(const std::string& frame) {
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
  std::string text = AnsiToUtf8(frame);
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  std::printf("%s %s\n\n", stamp, out.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  long limit = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--count" && i + 1 < argc) {
      limit = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: sqlmonitor [--count N]\n");
      return 2;
    }
  }

  std::string dir = ibx::SQLMonitorChannelDir();
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || mkdir(dir.c_str(), 0700) != 0) return Fail("cannot create " + dir + ": " + std::strerror(errno));
  }
  if (std::string why = ibx::CheckSQLMonitorChannelDir(dir); !why.empty()) return Fail(why);

  std::string path = ibx::SQLMonitorSocketPath();
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return Fail("the channel path is too long: " + path);
  if (lstat(path.c_str(), &st) == 0) {
    if (st.st_uid != geteuid()) return Fail(path + " belongs to another user");
    if (Listening(path)) return Fail("another SQL monitor is attached at " + path);
    unlink(path.c_str());  // left behind by a monitor that ended
  }

  int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = Address(path);
  mode_t old = umask(077);
  int bound = bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (bound != 0 || listen(server, 16) != 0) return Fail("cannot listen on " + path + ": " + std::strerror(errno));

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stderr, "sqlmonitor: listening on %s\n", path.c_str());

  std::map<int, std::string> clients;  // socket -> bytes not yet framed
  long shown = 0;
  while (!gStop && (limit < 0 || shown < limit)) {
    std::vector<pollfd> fds{{server, POLLIN, 0}};
    for (auto& [fd, buf] : clients) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 500) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      int c = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
      ucred cred{};
      socklen_t len = sizeof cred;
      if (c >= 0 && getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid())
        clients[c];
      else if (c >= 0)
        close(c);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int fd = fds[i].fd;
      char chunk[65536];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        close(fd);
        clients.erase(fd);
        continue;
      }
      std::string& buf = clients[fd];
      buf.append(chunk, static_cast<std::size_t>(n));
      while (buf.size() >= 4) {
        uint32_t len = 0;
        for (int k = 0; k < 4; ++k) len |= uint32_t(static_cast<unsigned char>(buf[static_cast<std::size_t>(k)])) << (8 * k);
        if (len > ibx::kMaxTraceFrame) {  // not our writer: drop it
          close(fd);
          clients.erase(fd);
          break;
        }
        if (buf.size() < 4 + len) break;
        Print(buf.substr(4, len));
        buf.erase(0, 4 + len);
        ++shown;
      }
    }
  }
  for (auto& [fd, buf] : clients) close(fd);
  close(server);
  unlink(path.c_str());
  return 0;
}
