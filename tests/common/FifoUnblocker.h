// A guard for tests of code that must never open a FIFO in a way that blocks.
//
// After a grace period, it opens each FIFO for writing now and then, so that a reader stuck in
// its open wakes up (and reads an empty file) and the test fails instead of hanging. Code that
// never blocks is done long before the grace period ends, so then nothing is ever opened and
// Woken() stays false. The guard's thread ends with the object.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFifoUnblocker {
public:
  explicit TFifoUnblocker(std::vector<std::string> fifos, std::chrono::milliseconds grace = std::chrono::seconds(5))
      : FFifos(std::move(fifos)), FThread([this, grace](std::stop_token stop) { Run(stop, grace); }) {}
  TFifoUnblocker(const TFifoUnblocker&) = delete;
  TFifoUnblocker& operator=(const TFifoUnblocker&) = delete;

  // Whether a reader had a FIFO open, blocked, when the guard came by.
  bool Woken() const { return FWoken; }

private:
  void Run(std::stop_token stop, std::chrono::milliseconds grace) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, grace, [] { return false; });
    while (!stop.stop_requested()) {
      for (const std::string& f : FFifos) {
        int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          FWoken = true;
          ::close(fd);
        }
      }
      cv.wait_for(lock, stop, std::chrono::milliseconds(20), [] { return false; });
    }
  }

  std::vector<std::string> FFifos;
  std::atomic<bool> FWoken{false};
  std::jthread FThread;  // last: it starts once the rest is in place, and is stopped and joined first
};
