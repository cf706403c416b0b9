// One upload of a 256 MiB file through the load button's click handler, as the user makes it (the
// open dialog's answer and the Enter keys of the question and the report queued on the headless
// widget set), against the reference writer of bench/ibx that calls the client library directly
// and streams the file from disk as it sends it. Each run is a fresh child process, in rounds that
// alternate which goes first; the median of the rounds' ratios is the figure. Bounds: the upload at
// least 0.97 of the reference's speed, and its peak memory at most the file's size plus 64 MiB.
// Exit code 1 when a bound is missed or a run fails.
//   bench_upload [--rounds N]
#include "DataModule.h"
#include "ChildRun.h"
#include "FirebirdTestServer.h"
#include "HeadlessWidgetSet.h"
#include "InstallationSettings.h"
#include "MainFrm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFile = std::size_t(256) << 20;
constexpr double kMinRatio = 0.97;
constexpr std::size_t kSlack = std::size_t(64) << 20;
constexpr int kRounds = 9;
const char* const kShortName = "update.bin";

using Clock = std::chrono::steady_clock;

using bench::PeakMemory;

// The child: the tool's window and data module, connected through the connect button, then one
// click of the load button, timed from the click to its return.
double UploadThroughClick(const std::string& host, const std::string& folder, const std::string& file) {
  THeadlessScope scope;
  Application->CreateForm(MainForm);
  Application->CreateForm(DM);
  MainForm->Show();

  MainForm->edIBDBHost->SetValue(Variant(AnsiString(host)));
  MainForm->edIBDBFolder->SetValue(Variant(AnsiString(folder)));
  scope->QueueKey(VK_RETURN);  // "connected"
  MainForm->btnConnectClick(nullptr);
  if (!MainForm->btnLoadFromFile->Enabled()) throw std::runtime_error("the connect button did not connect");

  scope->QueueOpenFileAnswer(Utf8ToAnsi(file));
  scope->QueueKey(VK_RETURN);  // Yes: add the file
  scope->QueueKey(VK_RETURN);  // "added"
  auto t0 = Clock::now();
  MainForm->btnLoadFromFileClick(nullptr);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (scope->PendingInput() != 0) throw std::runtime_error("the upload ended before its question and report");
  return s;
}

// A folder of this run, mode 0700, with the settings file and the file to upload.
class TScratch {
public:
  TScratch() {
    char tmpl[] = "/tmp/vu-bench-upload-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a scratch folder");
    FPath = tmpl;
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

void WriteFile(const std::string& path, mode_t mode, const std::string& chunk, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  for (std::size_t done = 0; done < size; done += chunk.size())
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      close(fd);
      throw std::runtime_error("cannot write " + path);
    }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::string(argv[1]) == "--upload") {  // a child
      double s = UploadThroughClick(argv[2], argv[3], argv[4]);
      std::printf("%.6f %zu\n", s, PeakMemory());
      return 0;
    }

    const int rounds = bench::RoundsArgument(argc, argv, kRounds);
    if (rounds < 0) return 2;

    fbtest::TestDatabase db("Velmora2.GDB", true);
    TScratch scratch;
    const std::string settings = scratch / "uploader.conf";
    const std::string line = "password = " + db.Config().Password + "\n";
    WriteFile(settings, 0600, line, line.size());
    setenv(kSettingsEnvVar, settings.c_str(), 1);
    const std::string file = scratch / kShortName;
    WriteFile(file, 0600, fbtest::PatternBytes(std::size_t(1) << 20), kFile);

    std::string host = db.Config().Prefix();
    host.pop_back();  // the colon
    bench::TPairedRounds r;
    r.Run(rounds, {argv[0], "--upload", host, db.Folder(), file}, {VU_BENCH_IBX, "--direct", db.DatabaseName(), file},
          [&] {
            // The click stored the whole file under its short name, beside the reference's row.
            if (db.Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = '" + std::string(kShortName) +
                           "' AND OCTET_LENGTH(FILE_DATA) = " + std::to_string(kFile)) != 1)
              throw std::runtime_error("the upload did not store the file");
            db.Execute("DELETE FROM APP_UPDATE");
            db.Integer("SELECT COUNT(*) FROM APP_UPDATE");  // the scan collects the old blobs now
          });

    return r.Report("upload through the click handler", "streaming reference writer", kFile, kMinRatio, kSlack) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_upload: %s\n", e.what());
    return 1;
  }
}
