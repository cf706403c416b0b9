// An X server of its own for the tests of real windows: Xvfb on a display that it picks free.
#pragma once

#include <string>

#include <sys/types.h>

class TXvfbServer {
public:
  // Starts the server and waits until it takes connections; throws std::runtime_error with the
  // reason when it cannot (no Xvfb on this machine, or it did not come up).
  TXvfbServer();
  ~TXvfbServer();
  TXvfbServer(const TXvfbServer&) = delete;
  TXvfbServer& operator=(const TXvfbServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};
