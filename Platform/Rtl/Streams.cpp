/*
 * Moves bytes between callers, local files and memory. The stream classes supply Read, Write and
 * Seek with counts that may be short, and the shared helpers build on those three, turning a short
 * count into an exception. Whole content is read in two ways: ReadWholeStream fills a vector
 * before it returns, while TStreamContent can leave a regular file to a thread of its own and let
 * consumers wait for a prefix. That thread and its waiters share one buffer of fixed size, a
 * mutex, a condition variable and the Ready count, which rises after the bytes below it are in
 * place.
 */
#include "Streams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count skips Read, so the possibly null data pointer of an empty vector is not passed
  // on.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

// Moves the position to the end and back, so nothing else may use the stream meanwhile. A failed
// lseek in TFileStream comes out as -1, which the whole-stream readers test for.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // With any other count the copy starts at the source's current position, without a rewind.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer is at most 1 MiB: a copy of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB.
  std::vector<uint8_t> buf(static_cast<std::size_t>(std::min<int64_t>(count, 1 << 20)));
  int64_t done = 0;
  while (done < count) {
    int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Another program's exclusive advisory lock stands for a Windows share mode that denies us.
bool LockedAgainst(int fd, bool forWriting) {
  // The zeroed l_start and l_len cover the whole file, since length 0 means up to its end. F_GETLK
  // changes l_type to F_UNLCK when nothing conflicts.
  struct flock fl {};
  fl.l_type = forWriting ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) return true;
  // flock() locks live apart from fcntl() ones; probe with a lock that we give back at once.
  if (::flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

}  // namespace

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode) : FFileName(fileName) {
  std::string path = LocalPath(fileName);
  // fmCreate must be tested whole, before the mask below: the low two bits of 0xFFFF give 3, which
  // is none of the access modes.
  if (mode == fmCreate) {
    FHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", ExpandFileName(fileName), SysErrorMessage(errno)));
    return;
  }
  int access = mode & 0x3;
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  // O_NONBLOCK: the name may lead to a FIFO or device by now, and opening one must not hang.
  // What was opened is then checked itself, so a link or a swapped name is caught too.
  FHandle = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  // Saved at once, because the calls below may change errno.
  int err = errno;
  bool special = false;
  if (FHandle >= 0) {
    struct stat st;
    if (::fstat(FHandle, &st) != 0) {
      err = errno;
    } else if (S_ISDIR(st.st_mode)) {
      err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
      special = true;
    } else if (LockedAgainst(FHandle, access != fmOpenRead)) {
      err = EWOULDBLOCK;
    } else {
      ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
      // The one path that keeps the opened handle; the other branches fall through to the close
      // and the throw.
      return;
    }
    ::close(FHandle);
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // closed here.
    FHandle = -1;
  }
  AnsiString reason = special ? AnsiString("It is not a regular file")
                      : err == EWOULDBLOCK
                          ? AnsiString("The process cannot access the file because another process has locked it")
                          : SysErrorMessage(err);
  throw EFOpenError(Format("Cannot open file \"%s\". %s", ExpandFileName(fileName), reason));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// End of file and a read error both show up as a short count; ReadBuffer turns either into
// EReadError.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(FHandle, p + done, static_cast<std::size_t>(std::min<int64_t>(count - done, 1 << 30)));
    // A signal arrived before any byte was moved, so the same piece is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(FHandle, p + done, static_cast<std::size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

// ---------------------------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek may leave the position beyond the end; without the clamp the available count would be
  // negative.
  int64_t avail = std::max<int64_t>(0, Size() - FPosition);
  int64_t n = std::min(count, avail);
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end fills the gap with zeros: size 4, position 10 and 3 bytes give size 13,
  // with bytes 4 to 9 zero.
  if (FPosition + count > Size()) FData.resize(static_cast<std::size_t>(FPosition + count));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : Size();
  // A target before the start is clamped to 0 rather than refused; one past the end is kept.
  FPosition = std::max<int64_t>(0, base + offset);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t n) {
  FData.resize(static_cast<std::size_t>(std::max<int64_t>(0, n)));
  if (FPosition > n) FPosition = n;
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& s) {
  // If reading throws, the assignment does not happen and the old content stays.
  FData = ReadWholeStream(s);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

std::vector<uint8_t> ReadWholeStream(TStream& s) {
  s.SetPosition(0);
  int64_t size = s.Size();
  if (size < 0) throw EReadError("Stream read error");
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  s.ReadBuffer(data.data(), size);
  return data;
}

// ---------------------------------------------------------------------------------------------

namespace {

// What the reader thread reads in one call: large enough to cost few calls, small enough that the
// first bytes are there almost at once.
constexpr int64_t kReadChunk = 1 << 20;

// Points into a living TStreamContentReadHook and owns nothing. It is atomic because reader
// threads load it while another thread may set it.
std::atomic<const std::function<void(int64_t)>*> ReadHook{nullptr};

// This form of new leaves the bytes indeterminate, so none may be used before it has been read in.
std::unique_ptr<uint8_t[]> UninitializedBuffer(int64_t size) {
  try {
    return std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<std::size_t>(size)]);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
}

}  // namespace

struct TStreamContent::TReader {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::atomic<int64_t> Ready{0};  // bytes in; the last ones only once the size is checked
  std::atomic<bool> Stop{false};
  bool Failed = false;  // under Mutex
  int Error = 0;        // errno of a failed read; 0 when the file changed its size
  std::thread Thread;
};

// FBytes is declared before FData and FSize, so the vector is already moved in when they are taken
// from it. With no FReader, Wait returns at once.
TStreamContent::TStreamContent(std::vector<uint8_t> bytes)
    : FBytes(std::move(bytes)), FData(FBytes.data()), FSize(static_cast<int64_t>(FBytes.size())) {}

TStreamContent::TStreamContent(TStream& source) {
  auto* file = dynamic_cast<TFileStream*>(&source);
  struct stat st;
  if (!file || ::fstat(file->Handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
    source.SetPosition(0);
    FSize = source.Size();
    if (FSize < 0) throw EReadError("Stream read error");
    FBuffer = UninitializedBuffer(FSize);
    FData = FBuffer.get();
    source.ReadBuffer(FBuffer.get(), FSize);
    return;
  }
  FFileName = file->FileName();
  FSize = static_cast<int64_t>(st.st_size);
  FBuffer = UninitializedBuffer(FSize);
  FData = FBuffer.get();
  source.SetPosition(FSize);  // where reading it whole leaves a stream
  if (FSize == 0) return;

  // Must exist before the thread starts, since Read dereferences it straight away.
  FReader = std::make_unique<TReader>();
  // A handle of our own: the caller may close its stream while the read goes on.
  int fd = ::fcntl(file->Handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw EReadError(Format("Cannot read file \"%s\". %s", ExpandFileName(FFileName), SysErrorMessage(errno)));
  try {
    FReader->Thread = std::thread([this, fd] { Read(fd); });
  } catch (const std::system_error&) {
    Read(fd);  // no thread to spare: read it all here
    // Read has finished, so this does not block; it turns a failed read into the constructor's
    // exception.
    Wait(FSize);
  }
}

// The thread writes into FBuffer and FReader, so it must be joined before the members go. Stop is
// tested once per piece, so the wait lasts about one piece.
TStreamContent::~TStreamContent() {
  if (FReader && FReader->Thread.joinable()) {
    FReader->Stop = true;
    FReader->Thread.join();
  }
}

void TStreamContent::Read(int fd) {
  TReader& r = *FReader;
  int64_t done = 0;
  int error = 0;
  bool ok = true;
  while (done < FSize) {
    if (r.Stop.load(std::memory_order_relaxed)) {
      ::close(fd);
      return;  // nobody waits any more
    }
    if (auto* hook = ReadHook.load()) (*hook)(done);
    auto n = static_cast<std::size_t>(std::min(kReadChunk, FSize - done));
    // The duplicated handle shares its file offset with the caller's, so read() would move the
    // caller's position; pread takes the offset as an argument.
    ssize_t got = ::pread(fd, FBuffer.get() + done, n, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // 0: the file is shorter now than when the read began
      error = got < 0 ? errno : 0;
      ok = false;
      break;
    }
    done += got;
    // The last piece is not announced here: a waiter for the whole file must not wake before the
    // size check below.
    if (done < FSize) {
      {
        // Ready is atomic, yet it is stored under the mutex: otherwise the store and the notify
        // could fall between a waiter's test and its sleep, and the wake-up would be lost.
        std::lock_guard lock(r.Mutex);
        r.Ready.store(done, std::memory_order_release);
      }
      r.Changed.notify_all();
    }
  }
  struct stat st;
  if (ok && ::fstat(fd, &st) != 0) {
    error = errno;
    ok = false;
  } else if (ok && static_cast<int64_t>(st.st_size) != FSize) {
    ok = false;  // it grew meanwhile: what we have is only a part of it
  }
  ::close(fd);
  {
    std::lock_guard lock(r.Mutex);
    if (ok) {
      // The release store pairs with the acquire load in Wait, which makes the buffer's bytes
      // visible to a consumer that took no lock.
      r.Ready.store(FSize, std::memory_order_release);
    } else {
      r.Failed = true;
      r.Error = error;
    }
  }
  r.Changed.notify_all();
}

const uint8_t* TStreamContent::Wait(int64_t count) const {
  // Asking for more than the content holds means asking for all of it.
  count = std::min(count, FSize);
  if (!FReader || FReader->Ready.load(std::memory_order_acquire) >= count) return FData;
  TReader& r = *FReader;
  std::unique_lock lock(r.Mutex);
  r.Changed.wait(lock, [&] { return r.Failed || r.Ready.load(std::memory_order_relaxed) >= count; });
  // Tested before the failure, so a prefix that did arrive is still handed out after a later piece
  // has failed.
  if (r.Ready.load(std::memory_order_relaxed) >= count) return FData;
  AnsiString reason = r.Error ? SysErrorMessage(r.Error) : AnsiString("The file changed its size while it was read");
  throw EReadError(Format("Cannot read file \"%s\". %s", ExpandFileName(FFileName), reason));
}

std::span<const uint8_t> TStreamContent::Bytes() const {
  return {Wait(FSize), static_cast<std::size_t>(FSize)};
}

TStreamContentReadHook::TStreamContentReadHook(std::function<void(int64_t)> hook) : FHook(std::move(hook)) {
  // The address of a member is stored, so the object must stay where it is; its copy operations
  // are deleted.
  ReadHook = &FHook;
}

// There is one slot for the process, and this empties it whichever hook is in it, so two hooks
// must not overlap.
TStreamContentReadHook::~TStreamContentReadHook() { ReadHook = nullptr; }
