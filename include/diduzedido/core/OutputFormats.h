// TQLXLoggerOutputFormats: the eight format strings a logger renders the pieces of an
// entry with, in the tag language.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/SyncObjs.h>

namespace didu {

// A format may be changed on one thread while others render entries with it: every
// reading and every change takes the object's lock, so a reader sees a format whole,
// before or after the change.
class TQLXLoggerOutputFormats : public TPersistent {
 public:
  // The defaults: "[{%dt}]", "[{%s}]" for the IDs and the level, "[Memory usage: {%bt}]",
  // "[Name: {%s}]", "[Value: {%s}]", "[Type: {%s}]".
  TQLXLoggerOutputFormats();

  // Copies the eight strings of another format object.
  void Assign(const TPersistent* ASource) override;

  // Differs after every change of a format (a fresh number from a process-wide count), so
  // that a compiled form of a format can tell it is still current without comparing texts.
  uint64_t Generation() const noexcept { return FGeneration.load(std::memory_order_acquire); }

  // The eight formats in the order they are published (time stamp, process ID, thread ID,
  // memory usage, level, name, value, type) as one reading; answers their generation.
  static constexpr size_t Count = 8;
  using TTexts = std::array<std::string, Count>;
  uint64_t CopyFormats(TTexts& ATexts) const;

  std::string TimeStampFormat() const { return Get(kTimeStamp); }
  void SetTimeStampFormat(const std::string& AValue) { Change(kTimeStamp, AValue); }
  std::string TypeFormat() const { return Get(kType); }
  void SetTypeFormat(const std::string& AValue) { Change(kType, AValue); }
  std::string ValueFormat() const { return Get(kValue); }
  void SetValueFormat(const std::string& AValue) { Change(kValue, AValue); }
  std::string LogLevelFormat() const { return Get(kLogLevel); }
  void SetLogLevelFormat(const std::string& AValue) { Change(kLogLevel, AValue); }
  std::string NameFormat() const { return Get(kName); }
  void SetNameFormat(const std::string& AValue) { Change(kName, AValue); }
  std::string ThreadIDFormat() const { return Get(kThreadID); }
  void SetThreadIDFormat(const std::string& AValue) { Change(kThreadID, AValue); }
  std::string ProcessIDFormat() const { return Get(kProcessID); }
  void SetProcessIDFormat(const std::string& AValue) { Change(kProcessID, AValue); }
  std::string MemoryUsageFormat() const { return Get(kMemoryUsage); }
  void SetMemoryUsageFormat(const std::string& AValue) { Change(kMemoryUsage, AValue); }

 private:
  enum : size_t { kTimeStamp, kProcessID, kThreadID, kMemoryUsage, kLogLevel, kName, kValue, kType };

  std::string Get(size_t AIndex) const;
  void Change(size_t AIndex, const std::string& AValue);

  mutable TCriticalSection FLock;
  std::atomic<uint64_t> FGeneration;
  TTexts FFormats;
};

}  // namespace didu
