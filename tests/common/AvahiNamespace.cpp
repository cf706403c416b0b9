// Runs a program where the Avahi daemon's standard runtime folder is a folder of the test's own:
//
//   vu_avahi_ns [--net] FOLDER PROGRAM [ARGS...]
//
// The program gets a mount namespace of its own in which FOLDER is mounted over
// /run/avahi-daemon, so the daemon's pid file and socket lie in FOLDER, and nss-mdns in the
// program (which asks the daemon at that fixed path) reaches the test's daemon, never the
// machine's. With --net it also gets a network namespace of its own with only the loopback
// interface, up: a daemon started so keeps its multicast traffic and its port 5353 to itself.
// Root needs nothing more; anyone else gets a user namespace where they are root.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kRuntimeFolder = "/run/avahi-daemon";

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "vu_avahi_ns: %s: %s\n", what.c_str(), std::strerror(errno));
  _exit(125);
}

void WriteFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Die(path);
  close(fd);
}

bool IsFolder(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void LoopbackUp() {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) Die("socket");
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) Die("reading the flags of lo");
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) Die("bringing lo up");
  close(s);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool net = false;
  if (first < argc && std::strcmp(argv[first], "--net") == 0) {
    net = true;
    ++first;
  }
  if (argc - first < 2) {
    std::fprintf(stderr, "usage: vu_avahi_ns [--net] FOLDER PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* folder = argv[first];
  if (!IsFolder(folder)) Die(std::string("no folder ") + folder);

  const uid_t uid = getuid();
  const gid_t gid = getgid();
  int flags = CLONE_NEWNS | (net ? CLONE_NEWNET : 0) | (uid != 0 ? CLONE_NEWUSER : 0);
  if (unshare(flags) != 0)
    Die("cannot make the test's own namespaces (run as root, or allow unprivileged user namespaces)");
  if (uid != 0) {
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  // Nothing mounted here reaches the machine's own mount table.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Die("making the mounts private");
  if (!IsFolder(kRuntimeFolder)) {
    // No daemon was ever installed or started here: a private /run gets the folder.
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) Die("mounting /run");
    if (mkdir(kRuntimeFolder, 0755) != 0) Die(kRuntimeFolder);
  }
  if (mount(folder, kRuntimeFolder, nullptr, MS_BIND, nullptr) != 0) Die(std::string("mounting ") + folder);
  if (net) LoopbackUp();

  execvp(argv[first + 1], argv + first + 1);
  Die(std::string("cannot run ") + argv[first + 1]);
}
