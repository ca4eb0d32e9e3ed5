// TQLXLoggerHandlerSetting: marks a published property of a handler class as a setting
// that the INI file and the registry keep under the property's name, beside the component
// stream, which keeps every published property. A bool is kept as a bool, a
// string as a string, an integer as an integer and an enumeration as its ordinal.
//
// A handler class declares each setting once, where it publishes the property:
//
//   ReflectClass<TMyHandler, TQLXLoggerCustomFileOutputHandler>("TMyHandler")
//       .Published("Limit", &TMyHandler::Limit, &TMyHandler::SetLimit)
//       .StoredAs<TQLXLoggerHandlerSetting>(TQLXLoggerHandlerSettingRules{.Missing = TValue(int32_t{10})});
//
// Its INI section and registry key then carry the setting without an override of
// WriteValuesToFile and the other three.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include <diduzedido/rtl/Object.h>
#include <diduzedido/rtl/Values.h>

namespace didu {

struct TQLXLoggerHandlerSettingRules {
  // What a store without the setting gives, of the property's type; left empty, the
  // property's declared default (ReflectClass::Default). A stored number below Minimum, or
  // an ordinal the enumeration does not have, reads as this value too.
  TValue Missing{};
  int32_t Minimum = std::numeric_limits<int32_t>::min();
  // Saved only where it differs from Missing or the store holds it already, so that the
  // sections of handlers that never change it read the same with and without it.
  bool SavedWhenChanged = false;
  // A registry key without it stops the load there, as a missing number does.
  bool RequiredInRegistry = false;
  // Set after the handler's other settings of the same load.
  bool AppliedLast = false;
};

class TQLXLoggerHandlerSetting : public TObject {
 public:
  explicit TQLXLoggerHandlerSetting(TQLXLoggerHandlerSettingRules ARules) : FRules(std::move(ARules)) {}

  const TQLXLoggerHandlerSettingRules& Rules() const noexcept { return FRules; }

 private:
  TQLXLoggerHandlerSettingRules FRules;
};

}  // namespace didu
