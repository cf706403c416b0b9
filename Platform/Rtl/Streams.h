// Streams: the abstract stream, file streams over local files and memory streams.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Open modes and share modes, combined with |.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFFFF;

class TStream : public TObject {
  RTL_CLASS_INFO(TStream, TObject)
public:
  // Read/Write return the count moved, which may be short; ReadBuffer/WriteBuffer raise instead.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  void ReadBuffer(void* buffer, int64_t count);    // EReadError "Stream read error"
  void WriteBuffer(const void* buffer, int64_t count);  // EStreamError "Stream write error"
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  virtual int64_t Size();
  int64_t CopyFrom(TStream& source, int64_t count);  // count 0: the whole source from its start
};

// A local file, opened through the OS. The share mode is honoured against other programs'
// advisory locks: an exclusive lock held by another program refuses a reader with EFOpenError.
class TFileStream : public TStream {
  RTL_CLASS_INFO(TFileStream, TStream)
public:
  TFileStream(const AnsiString& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const AnsiString& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

private:
  AnsiString FFileName;
  int FHandle = -1;
};

class TMemoryStream : public TStream {
  RTL_CLASS_INFO(TMemoryStream, TStream)
public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t n);
  void Clear();
  void LoadFromStream(TStream& s);  // the whole stream, from its first byte
  void LoadFromFile(const AnsiString& fileName);
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// A stream's whole content, from its first byte to its last, in one piece of memory.
std::vector<uint8_t> ReadWholeStream(TStream& s);

// A stream's whole content, from its first byte to its last, held once in memory: what the stream
// held when it was read. A regular file is read on a thread of the content's own, so that a
// consumer can use the first bytes (Wait) while the rest still come in; any other stream is read
// at once. The size is fixed when the read starts: a file that changes its size while it is read
// fails the read with EReadError rather than give a part of itself.
class TStreamContent {
public:
  explicit TStreamContent(TStream& source);       // EReadError, EOutOfMemory
  explicit TStreamContent(std::vector<uint8_t> bytes);
  ~TStreamContent();  // stops a read still running
  TStreamContent(const TStreamContent&) = delete;
  TStreamContent& operator=(const TStreamContent&) = delete;

  int64_t Size() const { return FSize; }
  // The content's start, as soon as its first `count` bytes are in; raises the read's error.
  const uint8_t* Wait(int64_t count) const;
  // The whole content, once it is all in.
  std::span<const uint8_t> Bytes() const;

private:
  struct TReader;
  void Read(int fd);

  std::vector<uint8_t> FBytes;           // content handed in whole
  std::unique_ptr<uint8_t[]> FBuffer;    // content read here, never zero-filled first
  const uint8_t* FData = nullptr;
  int64_t FSize = 0;
  AnsiString FFileName;
  std::unique_ptr<TReader> FReader;
};

// For tests: while one lives, a file's reader thread calls `hook` with the offset of each piece
// before it reads that piece, so a test can change the file at a known point of the read. It must
// outlive every content read under it.
class TStreamContentReadHook {
public:
  explicit TStreamContentReadHook(std::function<void(int64_t offset)> hook);
  ~TStreamContentReadHook();
  TStreamContentReadHook(const TStreamContentReadHook&) = delete;
  TStreamContentReadHook& operator=(const TStreamContentReadHook&) = delete;

private:
  std::function<void(int64_t)> FHook;
};
