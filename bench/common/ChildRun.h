// The measured paths of a benchmark run in fresh child processes, each printing its time in seconds
// and its peak memory in bytes ("<seconds> <bytes>") on its standard output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Peak resident memory of this process, in bytes.
inline std::size_t PeakMemory() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

struct TChildResult {
  double Seconds = 0;
  std::size_t Peak = 0;
};

inline TChildResult RunChild(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TChildResult r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text.c_str(), "%lf %zu", &r.Seconds, &r.Peak) != 2)
    throw std::runtime_error("the run of " + argv[0] + (argv.size() > 1 ? " " + argv[1] : std::string()) + " failed");
  return r;
}

// The median of a list of figures (the mean of the middle two for an even count).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The first number of /proc/loadavg, to say how busy the machine was while it measured.
inline double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double v = 0;
  in >> v;
  return v;
}

// Rounds of a measured path against its reference on a busy machine: each round runs both, the
// one that goes first alternating, so that a slow spell or a warm cache favours neither; the
// ratio of a round is reference time over measured time (above 1: the measured path is faster).
struct TPairedRounds {
  std::vector<double> Measured, Reference, Ratios;
  std::size_t MeasuredPeak = 0, ReferencePeak = 0;

  // `between` runs after each round (e.g. to empty the table that both wrote to). A first round
  // that is not counted lets the database file grow to its size before the others.
  void Run(int rounds, const std::vector<std::string>& measured, const std::vector<std::string>& reference,
           const std::function<void()>& between) {
    for (int round = -1; round < rounds; ++round) {
      TChildResult m, r;
      if (round % 2 != 0) {
        r = RunChild(reference);
        m = RunChild(measured);
      } else {
        m = RunChild(measured);
        r = RunChild(reference);
      }
      if (between) between();
      if (round < 0) continue;
      Measured.push_back(m.Seconds);
      Reference.push_back(r.Seconds);
      Ratios.push_back(r.Seconds / m.Seconds);
      MeasuredPeak = std::max(MeasuredPeak, m.Peak);
      ReferencePeak = std::max(ReferencePeak, r.Peak);
    }
  }
  double MedianRatio() const { return Median(Ratios); }

  // Prints the medians, the ratio and the peaks for `bytes` moved; true when the median ratio is
  // at least `minRatio` and the measured path's peak memory at most `bytes` plus `slack`.
  bool Report(const char* measured, const char* reference, std::size_t bytes, double minRatio,
              std::size_t slack) const {
    double mib = double(bytes) / (1 << 20);
    double m = Median(Measured), r = Median(Reference);
    std::printf("%.0f MiB, %zu rounds (load average %.1f on %ld processors): %s median %.3f s (%.0f MiB/s), "
                "%s median %.3f s (%.0f MiB/s)\n",
                mib, Ratios.size(), LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN), measured, m, mib / m, reference, r,
                mib / r);
    std::printf("speed against the reference: median ratio %.3f (rounds %.3f to %.3f; at least %.2f)\n",
                MedianRatio(), *std::min_element(Ratios.begin(), Ratios.end()),
                *std::max_element(Ratios.begin(), Ratios.end()), minRatio);
    std::printf("rounds (measured s / reference s):");
    for (std::size_t i = 0; i < Ratios.size(); ++i) std::printf(" %.2f/%.2f", Measured[i], Reference[i]);
    std::printf("\n");
    std::printf("peak memory of the %s: %.1f MiB (at most %.0f MiB; the reference's: %.1f MiB)\n", measured,
                double(MeasuredPeak) / (1 << 20), double(bytes + slack) / (1 << 20), double(ReferencePeak) / (1 << 20));
    bool ok = MedianRatio() >= minRatio && MeasuredPeak <= bytes + slack;
    if (!ok) std::printf("FAILED: a bound is missed\n");
    return ok;
  }
};

// The number of rounds: `fallback`, or N of "--rounds N"; -1 for any other argument.
inline int RoundsArgument(int argc, char** argv, int fallback) {
  if (argc == 1) return fallback;
  if (argc == 3 && std::string(argv[1]) == "--rounds") return std::max(1, std::atoi(argv[2]));
  std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
  return -1;
}

}  // namespace bench
