#include "config/SetOrdinals.h"

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/SplitText.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

constexpr char kSetSeparator = ';';
constexpr unsigned kHighestSetOrdinal = 7;

bool FindMemberName(std::string_view AElement, std::span<const std::string_view> AMemberNames, int32_t& AOrdinal) {
  for (size_t ordinal = 0; ordinal < AMemberNames.size(); ++ordinal)
    if (!AElement.empty() && SameTextAscii(AElement, AMemberNames[ordinal])) {
      AOrdinal = static_cast<int32_t>(ordinal);
      return true;
    }
  return false;
}

}  // namespace

std::string EncodeSetOrdinals(uint8_t ABits) {
  std::string text;
  for (unsigned ordinal = 0; ordinal <= kHighestSetOrdinal; ++ordinal) {
    if ((ABits & (1u << ordinal)) == 0) continue;
    if (!text.empty()) text += kSetSeparator;
    text += UIntToStr(ordinal);
  }
  return text;
}

TSetDecoding DecodeSetOrdinals(std::string_view AText, std::span<const std::string_view> AMemberNames) {
  TSetDecoding result;
  if (AText.empty()) return result;
  for (std::string_view element : SplitText(AText, kSetSeparator)) {
    int32_t number = 0;
    if (!TryStrToInt(element, number) && !FindMemberName(element, AMemberNames, number)) {
      result.BadElement = std::string(element);
      return result;
    }
    const auto ordinal = static_cast<uint8_t>(number);
    if (ordinal <= kHighestSetOrdinal) result.Bits = static_cast<uint8_t>(result.Bits | (1u << ordinal));
  }
  return result;
}

void RaiseInvalidSetElement(std::string_view AElement) {
  throw EConvertError(FormatMessage(messages::SInvalidSetElement, {AElement, "Integer"}));
}

}  // namespace didu
