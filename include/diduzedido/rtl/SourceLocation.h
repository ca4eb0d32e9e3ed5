// TSourceLocation: where in the caller's source a logging call was made. Every entry point
// takes one as a defaulted last parameter, so the caller's file, line and function are
// captured without a macro and without changing how a call reads.
//
// It is the library's own type rather than std::source_location so that its layout is the
// same under every compiler that builds the library or a program using it (clang before 15
// has no std::source_location); a std::source_location converts to it.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace didu {

class TSourceLocation {
 public:
  constexpr TSourceLocation() noexcept = default;
  constexpr TSourceLocation(const char* AFileName, uint32_t ALine, const char* AFunctionName) noexcept
      : FFileName(AFileName ? AFileName : ""), FFunctionName(AFunctionName ? AFunctionName : ""), FLine(ALine) {}
#if defined(__cpp_lib_source_location)
  constexpr TSourceLocation(const std::source_location& ALocation) noexcept  // NOLINT(google-explicit-constructor)
      : TSourceLocation(ALocation.file_name(), ALocation.line(), ALocation.function_name()) {}
#endif

  // The location of the call whose defaulted argument this is. The function is the bare
  // name (journald's CODE_FUNC convention), not the whole signature.
  static constexpr TSourceLocation current(const char* AFileName = __builtin_FILE(), uint32_t ALine = __builtin_LINE(),
                                           const char* AFunctionName = __builtin_FUNCTION()) noexcept {
    return {AFileName, ALine, AFunctionName};
  }

  // The texts live as long as the program (or the shared object that made the call).
  constexpr const char* file_name() const noexcept { return FFileName; }
  constexpr const char* function_name() const noexcept { return FFunctionName; }
  // 0 when the location is not known.
  constexpr uint32_t line() const noexcept { return FLine; }
  constexpr bool Known() const noexcept { return FLine != 0; }

 private:
  const char* FFileName = "";
  const char* FFunctionName = "";
  uint32_t FLine = 0;
};

}  // namespace didu
