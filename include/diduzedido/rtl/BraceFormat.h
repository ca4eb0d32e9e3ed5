// The checked "{}" formatting behind the entry points logger.Debug("{} took {:.1f} ms", n, x):
// std::format syntax, checked at compile time. A wrong number of arguments, or an argument
// of a type that has neither a formatter nor a way into a log value, is a short compile
// error naming the problem, not pages of overloads.
//
// The text is rendered by {fmt} in the caller's translation unit; the entry keeps the format
// and every argument as a typed value besides, as the tag-language "...Format" entries do. This
// header is the one place that names {fmt}.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <diduzedido/rtl/SourceLocation.h>
#include <diduzedido/rtl/Values.h>

namespace didu {

// Specialise as std::true_type for a type of your own that has no fmt::formatter but is
// described for reflection (ReflectRecord, ReflectClass): "{}" then shows it as the log
// shows its value. Types described with Boost.Describe need nothing (BoostDescribe.h).
template <class T>
struct TFormatAsValue : std::false_type {};

namespace detail {

// The library's own types, and standard ones {fmt} has no text for, are shown as the log
// shows their value: a date-time as a date-time rather than a number of days, an enum by
// its name, an object by its class name, an exception by its message.
template <class T>
inline constexpr bool FormatsAsLibraryValue =
    std::is_same_v<T, TDateTime> || IsSet<T>::value || IsObjectPointer<T> || std::is_enum_v<T> ||
    std::is_base_of_v<std::exception, T> || IsOptional<T>::value;

// The standard vocabulary {fmt} has no text for without its heavier headers (durations,
// time points, paths, variants) shows as its log value too: "250 ms", the path's text.
template <class T>
inline constexpr bool FormatsAsValue = FormatsAsLibraryValue<T> || (!fmt::is_formattable<T>::value &&
                                                                    (IsStdVocabulary<T> || TFormatAsValue<T>::value));

template <class T>
inline constexpr bool IsBraceFormattable = FormatsAsValue<T> || fmt::is_formattable<T>::value;

// What {fmt} is handed for an argument shown as its value: the value's text.
struct TValueText {
  std::string Text;
};

// The text "{}" shows for a value: an exception's message, else the value's own text.
std::string BraceFormatText(const TValue& AValue);

template <class T>
using TBraceArgument = std::conditional_t<FormatsAsValue<std::remove_cvref_t<T>>, TValueText, const T&>;

template <class T>
decltype(auto) BraceArgument(const T& AArgument) {
  if constexpr (FormatsAsValue<std::remove_cvref_t<T>>)
    return TValueText{BraceFormatText(TValue(AArgument))};
  else
    return (AArgument);
}

// Reached at compile time only when the check fails: its name is the error message.
void the_format_string_takes_a_different_number_of_arguments();

// The number of arguments a format string consumes: its automatically numbered fields
// ("{}", "{:.1f}", and nested ones such as the width in "{:{}}"), or one past the highest
// index of its numbered fields ("{0}", "{1:>8}"). Malformed strings are left to {fmt}.
consteval size_t ArgumentsConsumed(std::string_view AFormat) {
  size_t automatic = 0;
  size_t numberedTop = 0;
  int depth = 0;
  for (size_t i = 0; i < AFormat.size(); ++i) {
    const char c = AFormat[i];
    if (c == '{') {
      if (depth == 0 && i + 1 < AFormat.size() && AFormat[i + 1] == '{') {
        ++i;
        continue;
      }
      ++depth;
      if (i + 1 < AFormat.size() && AFormat[i + 1] >= '0' && AFormat[i + 1] <= '9') {
        size_t index = 0;
        while (i + 1 < AFormat.size() && AFormat[i + 1] >= '0' && AFormat[i + 1] <= '9')
          index = index * 10 + static_cast<size_t>(AFormat[++i] - '0');
        numberedTop = index + 1 > numberedTop ? index + 1 : numberedTop;
      } else {
        ++automatic;
      }
    } else if (c == '}') {
      if (depth > 0)
        --depth;
      else if (i + 1 < AFormat.size() && AFormat[i + 1] == '}')
        ++i;
    }
  }
  return automatic > numberedTop ? automatic : numberedTop;
}

template <class T>
consteval void CheckBraceFormattable() {
  static_assert(IsBraceFormattable<T>,
                "this argument of a {}-formatted logging call has no formatter: give its type a fmt::formatter "
                "specialisation, or describe it for reflection and specialise didu::TFormatAsValue");
}

}  // namespace detail

// A format string checked against the types of its arguments, and where the call was made.
template <class... Args>
class TFormatString {
 public:
  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  consteval TFormatString(const S& AFormat,  // NOLINT(google-explicit-constructor)
                          TSourceLocation ALocation = TSourceLocation::current())
      : FText(AFormat), FLocation(ALocation) {
    (detail::CheckBraceFormattable<std::remove_cvref_t<Args>>(), ...);
    if (detail::ArgumentsConsumed(FText) != sizeof...(Args))
      detail::the_format_string_takes_a_different_number_of_arguments();
    if constexpr ((detail::IsBraceFormattable<std::remove_cvref_t<Args>> && ...))
      (void)fmt::format_string<detail::TBraceArgument<Args>...>(AFormat);  // {fmt}'s own check of each field
  }

  constexpr std::string_view Text() const noexcept { return FText; }
  constexpr const TSourceLocation& Location() const noexcept { return FLocation; }

 private:
  std::string_view FText;
  TSourceLocation FLocation;
};

namespace detail {

// Renders the text of a checked format into ABuffer.
// A rendered text, kept on the stack while it is short.
class TBraceText {
 public:
  std::string_view View() const noexcept { return {FBuffer.data(), FBuffer.size()}; }
  fmt::memory_buffer& Buffer() noexcept { return FBuffer; }

 private:
  fmt::memory_buffer FBuffer;
};

// Renders a checked format into AText. What only the run can tell ({fmt}'s format_error, a
// negative dynamic width say) raises EConvertError. An argument TFormatString refused is
// left out, so that its error stands alone.
template <class... Args>
void RenderBraceFormat(TBraceText& AText, std::string_view AFormat, const Args&... AArguments) {
  if constexpr ((IsBraceFormattable<Args> && ...)) {
    try {
      fmt::vformat_to(fmt::appender(AText.Buffer()), fmt::string_view(AFormat.data(), AFormat.size()),
                      fmt::make_format_args(BraceArgument(AArguments)...));
    } catch (const fmt::format_error& error) {
      throw EConvertError(error.what());
    }
  }
}

}  // namespace detail
}  // namespace didu

template <>
struct fmt::formatter<didu::detail::TValueText> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const didu::detail::TValueText& AValue, FormatContext& AContext) const {
    return fmt::formatter<std::string_view>::format(AValue.Text, AContext);
  }
};
