#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

using fbtest::TestDatabase;

namespace {

const char* kInsert = "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, "
                      ":VER_MINOR, :VER_RELEASE, :VER_BUILD)";
const char* kUpdate =
    "UPDATE APP_UPDATE SET FILE_DATA = :FILE_DATA, VER_MAJOR = :VER_MAJOR, VER_MINOR = :VER_MINOR, "
    "VER_RELEASE = :VER_RELEASE, VER_BUILD = :VER_BUILD \r\nWHERE ID = :ID";

// A local file with the given content, removed at scope exit.
struct TempFile {
  explicit TempFile(const std::string& content) {
    char tmpl[] = "/tmp/vu-blob-XXXXXX";
    int fd = mkstemp(tmpl);
    Path = tmpl;
    std::size_t done = 0;
    while (done < content.size()) {
      ssize_t n = write(fd, content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  ~TempFile() { std::remove(Path.c_str()); }
  std::string Path;
};

// What a file's reader thread reads in one call.
constexpr int64_t kPiece = 1 << 20;

void Store(Connected& c, const char* sql, const std::string& content, int id) {
  TempFile file(content);
  std::unique_ptr<TIBQuery> q(c.NewQuery(sql));
  TFileStream stream(AnsiString(file.Path), fmOpenRead | fmShareDenyNone);
  stream.SetPosition(stream.Size());  // the whole content goes, wherever the stream stands
  q->ParamByName("FILE_DATA")->LoadFromStream(&stream, ftBlob);
  if (TParam* n = q->Params()->FindParam("FILE_NAME")) n->SetAsString("blob.bin");
  if (TParam* i = q->Params()->FindParam("ID")) i->SetAsInteger(id);
  for (const char* v : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(v)->SetAsInteger(0);
  q->ExecSQL();
  c.Transaction->CommitRetaining();
}

TEST(Blob, RoundTripsByteForByteAcrossSegmentBoundaries) {
  TestDatabase db;
  Connected conn(db);
  const std::size_t sizes[] = {0, 1, 65534, 65535, 65536, 65537, 3 * 65535 + 7, std::size_t(64) << 20};
  unsigned seed = 1;
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    db.Execute("DELETE FROM APP_UPDATE");
    std::string inserted = fbtest::PatternBytes(n, seed++);
    Store(conn, kInsert, inserted, 0);
    auto rows = db.Query("SELECT ID, FILE_DATA FROM APP_UPDATE");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0][1].has_value());  // an empty file is an empty blob, not NULL
    EXPECT_EQ(rows[0][1]->size(), n);
    EXPECT_TRUE(*rows[0][1] == inserted);

    // The update replaces the content of the same row.
    std::string updated = fbtest::PatternBytes(n + 1, seed++);
    Store(conn, kUpdate, updated, std::stoi(*rows[0][0]));
    auto after = db.Query("SELECT ID, FILE_DATA FROM APP_UPDATE");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][0], rows[0][0]);
    EXPECT_TRUE(*after[0][1] == updated);
  }
  conn.Disconnect();
}

// The file is read while its first segments go out: a reader that lags behind holds the writer back
// and never lets it send bytes that are not read yet.
TEST(Blob, ASlowReadStillStoresTheFileByteForByte) {
  TestDatabase db;
  Connected conn(db);
  TStreamContentReadHook slow([](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
  const std::string content = fbtest::PatternBytes(3 * kPiece + 11, 5);
  Store(conn, kInsert, content, 0);
  auto rows = db.Query("SELECT FILE_DATA FROM APP_UPDATE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(*rows[0][0] == content);
  conn.Disconnect();
}

// A file cut or grown while it is read and sent fails the statement: no new row, the old content
// stays, and the next store on the same connection works.
TEST(Blob, AFileThatChangesItsSizeWhileItIsSentStoresNothing) {
  TestDatabase db;
  Connected conn(db);
  const std::string old = fbtest::PatternBytes(1000, 9);
  const int id = static_cast<int>(db.InsertUpdate("blob.bin", old));
  const int64_t newSizes[] = {kPiece + 10, 4 * kPiece};
  for (int64_t newSize : newSizes) {
    for (const char* sql : {kInsert, kUpdate}) {
      SCOPED_TRACE(std::to_string(newSize) + (sql == kInsert ? " insert" : " update"));
      TempFile file(fbtest::PatternBytes(3 * kPiece, 2));
      TStreamContentReadHook change([&](int64_t offset) {
        if (offset == 2 * kPiece) {
          ASSERT_EQ(::truncate(file.Path.c_str(), static_cast<off_t>(newSize)), 0);
        }
      });
      std::unique_ptr<TIBQuery> q(conn.NewQuery(sql));
      TFileStream stream(AnsiString(file.Path), fmOpenRead | fmShareDenyNone);
      q->ParamByName("FILE_DATA")->LoadFromStream(&stream, ftBlob);
      if (TParam* n = q->Params()->FindParam("FILE_NAME")) n->SetAsString("other.bin");
      if (TParam* i = q->Params()->FindParam("ID")) i->SetAsInteger(id);
      for (const char* v : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(v)->SetAsInteger(0);
      try {
        q->ExecSQL();
        ADD_FAILURE() << "a part of the file was stored";
      } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("changed its size"), std::string::npos) << e.Message();
      }
      conn.Transaction->CommitRetaining();
      auto rows = db.Query("SELECT FILE_NAME, FILE_DATA FROM APP_UPDATE");
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_TRUE(*rows[0][1] == old);
    }
  }
  const std::string good = fbtest::PatternBytes(kPiece + 3, 4);
  Store(conn, kUpdate, good, id);
  EXPECT_TRUE(*db.Query("SELECT FILE_DATA FROM APP_UPDATE")[0][0] == good);
  conn.Disconnect();
}

}  // namespace
