// An Avahi daemon of the test's own, beside whatever daemon the machine runs: its own D-Bus system
// bus, its own network namespace (loopback only, so its multicast and its port 5353 stay there),
// and its own runtime folder mounted over /run/avahi-daemon in its own mount namespace (pid file
// and socket). Hosts are published on it with avahi-publish.
//
// The Avahi client library finds the daemon through the system bus, whose address libdbus reads
// once per process: a suite calls UseTestBus() before anything talks to Avahi (a static
// initializer will do), and then this process's daemons are the only ones it sees. Programs that
// resolve names through nss-mdns reach the daemon when started through Inside().
//
// Needs root or unprivileged user namespaces, dbus-daemon, avahi-daemon and avahi-publish; a
// daemon that cannot start raises std::runtime_error with what the daemons said.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace avahitest {

// This process's folder of the test daemons (it exists only while a TDaemon lives).
std::string Folder();
// The test bus's address; UseTestBus puts it into DBUS_SYSTEM_BUS_ADDRESS.
std::string BusAddress();
void UseTestBus();

class TProcess;

class TDaemon {
public:
  TDaemon();
  ~TDaemon();  // publishers, the daemon, then the bus; the folder goes too
  TDaemon(const TDaemon&) = delete;
  TDaemon& operator=(const TDaemon&) = delete;

  // avahi-publish with these arguments; the record stays until Unpublish or the end.
  // Returns a number for Unpublish.
  int Publish(const std::vector<std::string>& args);
  void Unpublish(int id);
  // Ends the daemon (the bus stays).
  void StopDaemon();
  // Whether a client reaches the daemon.
  static bool Reachable();

  // The command line that runs `argv` where nss-mdns asks this daemon.
  std::vector<std::string> Inside(const std::vector<std::string>& argv) const;
  // What the daemons and publishers wrote.
  std::string Log() const;

private:
  std::unique_ptr<TProcess> Start(const std::vector<std::string>& argv);
  std::string FFolder;
  std::unique_ptr<TProcess> FBus;
  std::unique_ptr<TProcess> FDaemon;
  std::vector<std::unique_ptr<TProcess>> FPublishers;
};

// Runs a command to its end (killed after `seconds`): its exit code (-1 when killed) and what it
// wrote to stdout and stderr.
struct TRunResult {
  int ExitCode = -1;
  std::string Output;
};
TRunResult Run(const std::vector<std::string>& argv, int seconds = 10);

// Polls `ready` every 50 ms for at most `seconds`; its last answer.
bool WaitFor(const std::function<bool()>& ready, int seconds);

}  // namespace avahitest
