#include "config/SetOrdinals.h"

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/SplitText.h"

namespace didu {

namespace {

constexpr char kSetSeparator = ';';
constexpr unsigned kHighestSetOrdinal = 7;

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

TSetDecoding DecodeSetOrdinals(std::string_view AText) {
  TSetDecoding result;
  if (AText.empty()) return result;
  for (std::string_view element : SplitText(AText, kSetSeparator)) {
    int32_t number = 0;
    if (!TryStrToInt(element, number)) {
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
