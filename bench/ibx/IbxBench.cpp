// One blob of 256 MiB written through TIBQuery (read from a file stream, as the upload does) against
// a reference writer that calls the client library directly and streams the file from disk in
// 64 KiB pieces as it sends them, with nothing held in memory: the fastest a writer can be. Each
// path runs in a fresh child process, in rounds that alternate which goes first; the median of the
// rounds' ratios is the figure. Bounds: TIBQuery at least 0.97 of the reference's speed, and its
// peak memory at most the blob's size plus 64 MiB. Exit code 1 when a bound is missed.
//   bench_ibx [--rounds N]
#include "ChildRun.h"
#include "FirebirdTestServer.h"
#include "IBDatabase.h"
#include "IBQuery.h"

#include <firebird/Interface.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlob = std::size_t(256) << 20;
constexpr double kMinRatio = 0.97;
constexpr std::size_t kSlack = std::size_t(64) << 20;
constexpr int kRounds = 9;

const char* kInsert = "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, "
                      ":VER_MINOR, :VER_RELEASE, :VER_BUILD)";

using Clock = std::chrono::steady_clock;

using bench::PeakMemory;

std::vector<std::string> ConnectionParams(const fbtest::ServerConfig& c) {
  return {"user_name=" + c.User, "password=" + c.Password, "lc_ctype=WIN1251"};
}

// The upload's way: a file stream into the blob parameter, execute, retaining commit.
double WriteThroughQuery(const std::string& dbName, const std::string& file) {
  fbtest::ServerConfig cfg = fbtest::ServerConfig::Load();
  TComponent owner(nullptr);
  auto* tr = new TIBTransaction(&owner);
  auto* db = new TIBDatabase(&owner);
  for (auto& p : ConnectionParams(cfg)) db->Params()->Add(AnsiString(p));
  db->SetLoginPrompt(false);
  db->SetDefaultTransaction(tr);
  db->SetTraceFlags({tfStmt});
  db->SetDatabaseName(AnsiString(dbName));
  for (const char* p : {"read_committed", "rec_version", "wait"}) tr->Params()->Add(p);
  db->Open();
  tr->StartTransaction();
  auto* q = new TIBQuery(&owner);
  q->SetDatabase(db);
  q->SetTransaction(tr);
  q->SQL()->SetText(kInsert);
  q->Prepare();

  auto t0 = Clock::now();
  {
    TFileStream stream(AnsiString(file), fmOpenRead | fmShareDenyNone);
    q->ParamByName("FILE_NAME")->SetAsString("bench.bin");
    q->ParamByName("FILE_DATA")->LoadFromStream(&stream, ftBlob);
    for (const char* v : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(v)->SetAsInteger(0);
    q->ExecSQL();
    tr->CommitRetaining();
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  tr->Commit();
  db->Close();
  return s;
}

// The reference: the client API's own blob and statement calls, the file read piece by piece as
// it is sent.
double WriteDirectly(const std::string& dbName, const std::string& file) {
  using namespace Firebird;
  fbtest::ServerConfig cfg = fbtest::ServerConfig::Load();
  IMaster* master = fb_get_master_interface();
  ThrowStatusWrapper st(master->getStatus());
  IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, cfg.User.c_str());
  dpb->insertString(&st, isc_dpb_password, cfg.Password.c_str());
  dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
  IAttachment* att = master->getDispatcher()->attachDatabase(&st, dbName.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  dpb->dispose();
  const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
  ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
  IStatement* stmt = att->prepare(&st, tra, 0, "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), ?, ?, ?, ?, ?, ?)",
                                  3, IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* meta = stmt->getInputMetadata(&st);

  auto t0 = Clock::now();
  {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file);
    std::vector<char> piece(65535);  // the largest segment
    std::vector<uint64_t> buf((meta->getMessageLength(&st) + 7) / 8);
    auto* msg = reinterpret_cast<uint8_t*>(buf.data());
    ISC_QUAD id;
    IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, piece.data(), piece.size())) != 0; total += static_cast<std::size_t>(n)) {
      if (n < 0) throw std::runtime_error("cannot read " + file);
      blob->putSegment(&st, static_cast<unsigned>(n), piece.data());
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || total != static_cast<std::size_t>(info.st_size)) throw std::runtime_error("short read of " + file);
    ::close(fd);
    blob->close(&st);
    const char name[] = "bench.bin";
    for (unsigned i = 0; i < 6; ++i) *reinterpret_cast<int16_t*>(msg + meta->getNullOffset(&st, i)) = 0;
    auto* vary = msg + meta->getOffset(&st, 0);
    uint16_t len = sizeof name - 1;
    std::memcpy(vary, &len, 2);
    std::memcpy(vary + 2, name, len);
    std::memcpy(msg + meta->getOffset(&st, 1), &id, sizeof id);
    for (unsigned i = 2; i < 6; ++i) std::memset(msg + meta->getOffset(&st, i), 0, 4);
    stmt->execute(&st, tra, meta, msg, nullptr, nullptr);
    tra->commitRetaining(&st);
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  meta->release();
  stmt->free(&st);
  tra->commit(&st);
  att->detach(&st);
  st.dispose();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4) {  // a child: one path, then its time and peak memory
      std::string mode = argv[1];
      double s = mode == "--query" ? WriteThroughQuery(argv[2], argv[3]) : WriteDirectly(argv[2], argv[3]);
      std::printf("%.6f %zu\n", s, PeakMemory());
      return 0;
    }

    const int rounds = bench::RoundsArgument(argc, argv, kRounds);
    if (rounds < 0) return 2;

    fbtest::TestDatabase db;
    char tmpl[] = "/tmp/vu-bench-blob-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("cannot make a scratch file");
    std::string file = tmpl;
    {
      std::string chunk = fbtest::PatternBytes(std::size_t(1) << 20);
      for (std::size_t done = 0; done < kBlob; done += chunk.size())
        if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
          std::remove(file.c_str());
          throw std::runtime_error("write");
        }
      close(fd);
    }
    bench::TPairedRounds r;
    try {
      r.Run(rounds, {argv[0], "--query", db.DatabaseName(), file}, {argv[0], "--direct", db.DatabaseName(), file},
            [&] {
              db.Execute("DELETE FROM APP_UPDATE");
              db.Integer("SELECT COUNT(*) FROM APP_UPDATE");  // the scan collects the old blobs now
            });
    } catch (...) {
      std::remove(file.c_str());
      throw;
    }
    std::remove(file.c_str());

    return r.Report("TIBQuery path", "streaming direct writer", kBlob, kMinRatio, kSlack) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ibx: %s\n", e.what());
    return 1;
  }
}
