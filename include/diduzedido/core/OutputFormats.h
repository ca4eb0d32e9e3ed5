// TQLXLoggerOutputFormats: the eight format strings a logger renders the pieces of an
// entry with, in the tag language.
#pragma once

#include <cstdint>
#include <string>

#include <diduzedido/rtl/Classes.h>

namespace didu {

class TQLXLoggerOutputFormats : public TPersistent {
 public:
  // The defaults: "[{%dt}]", "[{%s}]" for the IDs and the level, "[Memory usage: {%bt}]",
  // "[Name: {%s}]", "[Value: {%s}]", "[Type: {%s}]".
  TQLXLoggerOutputFormats();

  // Copies the eight strings of another format object.
  void Assign(const TPersistent* ASource) override;

  // Differs after every change of a format (a fresh number from a process-wide count), so
  // that a compiled form of a format can tell it is still current without comparing texts.
  uint64_t Generation() const noexcept { return FGeneration; }

  const std::string& TimeStampFormat() const noexcept { return FTimeStampFormat; }
  void SetTimeStampFormat(const std::string& AValue) { Change(FTimeStampFormat, AValue); }
  const std::string& TypeFormat() const noexcept { return FTypeFormat; }
  void SetTypeFormat(const std::string& AValue) { Change(FTypeFormat, AValue); }
  const std::string& ValueFormat() const noexcept { return FValueFormat; }
  void SetValueFormat(const std::string& AValue) { Change(FValueFormat, AValue); }
  const std::string& LogLevelFormat() const noexcept { return FLogLevelFormat; }
  void SetLogLevelFormat(const std::string& AValue) { Change(FLogLevelFormat, AValue); }
  const std::string& NameFormat() const noexcept { return FNameFormat; }
  void SetNameFormat(const std::string& AValue) { Change(FNameFormat, AValue); }
  const std::string& ThreadIDFormat() const noexcept { return FThreadIDFormat; }
  void SetThreadIDFormat(const std::string& AValue) { Change(FThreadIDFormat, AValue); }
  const std::string& ProcessIDFormat() const noexcept { return FProcessIDFormat; }
  void SetProcessIDFormat(const std::string& AValue) { Change(FProcessIDFormat, AValue); }
  const std::string& MemoryUsageFormat() const noexcept { return FMemoryUsageFormat; }
  void SetMemoryUsageFormat(const std::string& AValue) { Change(FMemoryUsageFormat, AValue); }

 private:
  void Change(std::string& AFormat, const std::string& AValue);

  uint64_t FGeneration;
  std::string FTimeStampFormat;
  std::string FTypeFormat;
  std::string FValueFormat;
  std::string FLogLevelFormat;
  std::string FNameFormat;
  std::string FThreadIDFormat;
  std::string FProcessIDFormat;
  std::string FMemoryUsageFormat;
};

}  // namespace didu
