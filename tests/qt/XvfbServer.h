// An X server of its own for the tests of real windows: Xvfb on a display that it picks free, with
// a real window manager (openbox, in its shipped configuration) that frames the windows.
#pragma once

#include <string>

#include <sys/types.h>

class TXvfbServer {
public:
  // Starts the server and the window manager and waits until both work; throws
  // std::runtime_error with the reason when it cannot (Xvfb or openbox missing, or not up in time).
  TXvfbServer();
  ~TXvfbServer();
  TXvfbServer(const TXvfbServer&) = delete;
  TXvfbServer& operator=(const TXvfbServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const { return FDisplay; }

private:
  void StartWindowManager();
  void Stop();
  pid_t FPid = -1;
  pid_t FWmPid = -1;
  std::string FDisplay;
};
