// Byte streams: the abstract TStream and its memory, file and string descendants.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/rtl/Object.h>

namespace didu {

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Reads up to ACount bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
  // Writes up to ACount bytes; returns how many were written.
  virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
  virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;

  virtual int64_t Size();
  virtual void SetSize(int64_t ANewSize) = 0;
  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t APosition) { Seek(APosition, TSeekOrigin::soBeginning); }

  // All or nothing: raise EReadError ("Stream read error") / EWriteError on a short transfer.
  void ReadBuffer(void* ABuffer, int64_t ACount);
  void WriteBuffer(const void* ABuffer, int64_t ACount);
  // Copies ACount bytes from ASource's position (the whole source from its start when
  // ACount is 0) in blocks of at most 1 MiB; returns the bytes copied.
  int64_t CopyFrom(TStream& ASource, int64_t ACount);
  // Every byte of the stream from its start, whatever its position (which it keeps).
  std::vector<uint8_t> ReadAllBytes();

 protected:
  // The position a seek of an in-memory stream lands on; raises
  // EArgumentOutOfRangeException for one before the start.
  int64_t SeekTarget(int64_t AOffset, TSeekOrigin AOrigin, int64_t ACurrent);
  // Reads from a block of memory at APosition, which moves past what was read.
  static int64_t ReadFromMemory(std::span<const uint8_t> AData, int64_t& APosition, void* ABuffer, int64_t ACount);
};

// A growable block of memory.
class TMemoryStream : public TStream {
 public:
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t ANewSize) override;
  void Clear();

  const uint8_t* Memory() const noexcept { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const noexcept { return FData; }

 protected:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// Text encodings a TStringStream converts its DataString with.
enum class TEncoding : uint8_t { UTF8, ANSI };

// Turns UTF-8 text into the bytes of AEncoding in its own buffer: what a TStringStream of
// the text would hold, without the copies.
void EncodeInPlace(std::string& AText, TEncoding AEncoding);

// A memory stream over the bytes of a string in a given encoding. DataString decodes the
// bytes back (malformed UTF-8 bytes become U+FFFD); ANSI is the system code page
// (Windows-1252).
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(std::string_view AText = {}, TEncoding AEncoding = TEncoding::UTF8);
  std::string DataString() const;
  void WriteString(std::string_view AText);
  TEncoding Encoding() const noexcept { return FEncoding; }

 private:
  TEncoding FEncoding;
};

// File open modes: one access mode combined with one share mode, or fmCreate.
namespace fm {
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFF00;
}  // namespace fm

// A file opened or created by name. Share modes are modelled with advisory flock(2)
// locks: exclusive, deny-write and deny-read opens take LOCK_EX, deny-none and
// compatibility-mode opens LOCK_SH, all without waiting, so an open that the current
// holder forbids fails at once. flock has no "deny write only", so a deny-write holder
// also turns readers away.
// fmCreate truncates or creates the file and holds it exclusively while open (shared when
// combined with fmShareDenyNone); the truncation happens only once the lock is held, so a
// file someone else holds is never emptied. Descriptors are opened with O_CLOEXEC.
// Errors: EFCreateError "Cannot create file "%s". %s" / EFOpenError "Cannot open file
// "%s". %s" with the full path and the system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& AFileName, uint16_t AMode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override;
  void SetSize(int64_t ANewSize) override;
  const std::string& FileName() const noexcept { return FFileName; }
  int Handle() const noexcept { return FHandle; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

}  // namespace didu
