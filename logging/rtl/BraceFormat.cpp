// What "{}" shows for an argument that {fmt} has no text for: the text its log value shows.
#include <diduzedido/rtl/BraceFormat.h>
#include <diduzedido/rtl/Exceptions.h>

namespace didu::detail {

namespace {

// A described record member by member, "{X: 1, Y: 2}", since its own text is "(record)".
std::string RecordText(const TValue& ARecord) {
  std::string text = "{";
  for (const auto& field : ARecord.TypeInfo()->GetFields()) {
    if (text.size() > 1) text += ", ";
    text += field->Name();
    text += ": ";
    text += BraceFormatText(field->GetValue(ARecord.GetReferenceToRawData()));
  }
  return text + "}";
}

}  // namespace

std::string BraceFormatText(const TValue& AValue) {
  if (const auto* exception = AValue.IsObject() ? dynamic_cast<const Exception*>(AValue.AsObject()) : nullptr)
    return exception->Message();
  if (AValue.Kind() == TTypeKind::tkRecord && !AValue.TypeInfo()->GetFields().empty()) return RecordText(AValue);
  return AValue.ToString();
}

}  // namespace didu::detail
