/*
 * Turns the logger's sets of up to eight members into text of ascending ordinals and back,
 * accepting member names when decoding.
 */
#include "config/SetOrdinals.h"

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/TypeInfo.h>

#include "rtl/SplitText.h"

namespace didu {

namespace {

constexpr char kSetSeparator = ';';
constexpr unsigned kHighestSetOrdinal = 7;

// The ordinal of the member AElement names, or -1.
int64_t MemberOrdinal(std::string_view AElement, const TRttiType* AMembers) {
  return AMembers != nullptr ? AMembers->EnumValue(AElement) : -1;
}

}  // namespace

std::string EncodeSetOrdinals(uint8_t ABits) {
  std::string text;
  for (unsigned ordinal = 0; ordinal <= kHighestSetOrdinal; ++ordinal) {
    // Walking the ordinals upward gives each set exactly one text; bits 0b00000101 encode as
    // "0;2".
    if ((ABits & (1u << ordinal)) == 0) continue;
    if (!text.empty()) text += kSetSeparator;
    text += UIntToStr(ordinal);
  }
  return text;
}

TSetDecoding DecodeSetOrdinals(std::string_view AText, const TRttiType* AMembers) {
  TSetDecoding result;
  if (AText.empty()) return result;
  for (std::string_view element : SplitText(AText, kSetSeparator)) {
    int32_t number = 0;
    if (!TryStrToInt(element, number)) {
      const int64_t named = MemberOrdinal(element, AMembers);
      // A bad element ends decoding at once, and the bits already set stay in the result.
      if (named < 0) {
        result.BadElement = std::string(element);
        return result;
      }
      number = static_cast<int32_t>(named);
    }
    // Only the low eight bits count: 258 becomes 2 and is kept, 9 stays 9 and is dropped, and -1
    // wraps to 255 and is dropped.
    const auto ordinal = static_cast<uint8_t>(number);
    if (ordinal <= kHighestSetOrdinal) result.Bits = static_cast<uint8_t>(result.Bits | (1u << ordinal));
  }
  return result;
}

void RaiseInvalidSetElement(std::string_view AElement) {
  throw EConvertError(FormatMessage(messages::SInvalidSetElement, {AElement, "Integer"}));
}

}  // namespace didu
