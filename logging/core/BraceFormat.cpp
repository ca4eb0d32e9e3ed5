// What "{}" shows for an argument that {fmt} has no text for: the text its log value shows.
#include <diduzedido/core/BraceFormat.h>
#include <diduzedido/rtl/Exceptions.h>

namespace didu::detail {

std::string BraceFormatText(const TValue& AValue) {
  if (const auto* exception = AValue.IsObject() ? dynamic_cast<const Exception*>(AValue.AsObject()) : nullptr)
    return exception->Message();
  return AValue.ToString();
}

}  // namespace didu::detail
