// The shared vocabulary of the logger: levels, output pieces, filters, modes and their
// one-byte sets. Ordinals and bit positions are part of the stored configuration formats.
#pragma once

#include <cstdint>
#include <string_view>

#include <diduzedido/rtl/Set.h>

namespace didu {

enum class TQLXLoggerLogLevel : uint8_t { Trace, Debug, Info, Warning, Error, Exception, All, Custom };
using TQLXLoggerLogLevelFilters = TSet<TQLXLoggerLogLevel>;

enum class TQLXLoggerOutput : uint8_t {
  loTimeStamp,
  loProcessID,
  loThreadID,
  loMemoryUsage,
  loLogLevel,
  loName,
  loValue,
  loType
};
using TQLXLoggerOutputs = TSet<TQLXLoggerOutput>;

enum class TQLXLoggerFilter : uint8_t { lfPublic, lfPublished, lfPublicWithAttributes, lfPublishedWithAttributes };
using TQLXLoggerFilters = TSet<TQLXLoggerFilter>;

enum class TQLXLoggerTimeStampOutputMode : uint8_t {
  tsomDateTime,
  tsomMilliseconds,
  tsomMicroseconds,
  tsomTicks,
  tsomMillisecondsDelta,
  tsomMicrosecondsDelta,
  tsomTicksDelta
};

enum class TQLXLoggerTimerMode : uint8_t { lsmTicks, lsmMicroseconds, lsmMilliseconds };

enum class TQLXLoggerHTMLOutputHandlerMode : uint8_t { ohmPlain, ohmTable, ohmTableFilter };

inline constexpr TQLXLoggerOutputs AllOutputs = TQLXLoggerOutputs::FromBits(255);
inline constexpr TQLXLoggerLogLevelFilters AllLogLevels = TQLXLoggerLogLevelFilters::FromBits(255);

inline constexpr int32_t QLXLoggerLessThanValue = -1;
inline constexpr int32_t QLXLoggerEqualsValue = 0;
inline constexpr int32_t QLXLoggerGreaterThanValue = 1;

// TQLXLoggerLogLevelHelper.ToString: the member's declared name.
std::string_view ToString(TQLXLoggerLogLevel ALevel) noexcept;

}  // namespace didu
