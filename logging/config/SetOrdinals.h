// The logger's sets as the configuration stores write them: the members' ordinals
// ascending, joined by ";" ("" for no member).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didu {

class TRttiType;

std::string EncodeSetOrdinals(uint8_t ABits);

struct TSetDecoding {
  uint8_t Bits = 0;                       // members taken before any bad element
  std::optional<std::string> BadElement;  // the first element that is not an integer
};

// Splits at ";" and reads each element as a 32-bit integer; its low eight bits are an
// ordinal, kept when 0 to 7. An element that is no integer may name a member of the
// enumeration AMembers instead, in any case (a level set written "Debug;Info" by hand).
// Reading stops at the first element that is neither (an empty one included); an empty
// text has no elements.
TSetDecoding DecodeSetOrdinals(std::string_view AText, const TRttiType* AMembers = nullptr);

// EConvertError "'<element>' is not a valid integer value for Integer type".
[[noreturn]] void RaiseInvalidSetElement(std::string_view AElement);

}  // namespace didu
