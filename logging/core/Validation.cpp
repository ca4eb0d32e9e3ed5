/*
 * The base validation accepts no value and reports its stored format for any value.
 */
#include <diduzedido/core/Validation.h>

namespace didu {

bool QLXLoggerBaseValidation::Validate(const TValue&) const { return false; }

std::string QLXLoggerBaseValidation::GetFormat(const TValue&) const { return FFormat; }

}  // namespace didu
