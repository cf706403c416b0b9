/*
 * Runs an Xvfb server and an openbox window manager as child processes for the lifetime of a
 * TXvfbServer. The constructor forks Xvfb, reads the display number back through a pipe, builds
 * FDisplay from it and only then starts the window manager, which needs that name. FPid and FWmPid
 * hold the children, with -1 for none, and Stop ends both, either from the destructor or when the
 * window manager fails to start.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

TXvfbServer::TXvfbServer() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  FPid = fork();
  if (FPid < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (FPid == 0) {
    close(fds[0]);
    // The server writes the number of the display it took to this descriptor once it is ready.
    std::string fd = std::to_string(fds[1]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only if the exec failed. The parent reads status 127 as a missing program, and _exit
    // keeps the child from running the exit handlers it inherited.
    _exit(127);
  }
  // With the parent's copy of the write end closed, an Xvfb that dies early ends the read at once
  // instead of after the poll timeout.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  for (;;) {
    int ready = poll(&p, 1, 20000);
    if (ready <= 0) break;
    char buf[16];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    // The number may arrive in pieces, so it is complete only once the newline is there.
    number.append(buf, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    int status = 0;
    kill(FPid, SIGTERM);
    waitpid(FPid, &status, 0);
    FPid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
      throw std::runtime_error("Xvfb could not be started: it is not installed (package xvfb)");
    throw std::runtime_error("Xvfb did not report a display within 20 seconds");
  }
  FDisplay = ":" + number;
  try {
    StartWindowManager();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the children are ended here.
    Stop();
    throw;
  }
}

namespace {
// Whether a window manager has announced itself on the display (EWMH's supporting-window check).
bool WindowManagerRuns(const std::string& display) {
  std::string command = "xprop -display " + display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return false;
  std::string text;
  char buf[256];
  while (std::size_t n = fread(buf, 1, sizeof buf, out)) text.append(buf, n);
  pclose(out);
  return text.find("window id #") != std::string::npos;
}

void Reap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}
}  // namespace

void TXvfbServer::StartWindowManager() {
  FWmPid = fork();
  if (FWmPid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (FWmPid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    setenv("DISPLAY", FDisplay.c_str(), 1);
    // The configuration as Debian ships it, whatever the user running the tests has made of theirs.
    const char* shipped = "/etc/xdg/openbox/rc.xml";
    if (access(shipped, R_OK) == 0)
      execlp("openbox", "openbox", "--config-file", shipped, static_cast<char*>(nullptr));
    else
      execlp("openbox", "openbox", static_cast<char*>(nullptr));
    _exit(127);
  }
  // 200 rounds with a pause of 50 ms make up the 10 seconds named in the error.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (waitpid(FWmPid, &status, WNOHANG) == FWmPid) {
      // The child is already reaped, so its pid is forgotten before Stop could signal it.
      FWmPid = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw std::runtime_error("openbox could not be started: it is not installed (package openbox)");
      throw std::runtime_error("openbox ended at once");
    }
    if (WindowManagerRuns(FDisplay)) return;
    usleep(50 * 1000);
  }
  throw std::runtime_error("openbox did not take the display within 10 seconds (is xprop, package x11-utils, installed?)");
}

void TXvfbServer::Stop() {
  // The window manager goes first, while its display still exists.
  Reap(FWmPid);
  FWmPid = -1;
  Reap(FPid);
  FPid = -1;
}

TXvfbServer::~TXvfbServer() { Stop(); }
