// The rules of the tag language: what one tag renders for the value at the cursor.
#pragma once

#include <string>
#include <string_view>

#include <diduzedido/rtl/Values.h>
#include <diduzedido/tags/FormatLanguage.h>

#include "tags/CompiledFormat.h"

namespace didu {

// Appends the tag's result for AValue to AOutput; a value the tag's rule does not accept
// appends nothing. Errors of the platform routines propagate.
void AppendTagResult(const TCompiledTag& ATag, const TValue& AValue, TFormatHost& AHost, std::string& AOutput);
// The result of a source-location tag: the file, line or function of ALocation, nothing
// when it is not known.
void AppendSourceLocationTag(const TCompiledTag& ATag, const TSourceLocation& ALocation, std::string& AOutput);
// The result of a date-time tag for AMoment.
void AppendDateTimeTag(const TCompiledTag& ATag, TDateTime AMoment, std::string& AOutput);
// The pattern a date-time tag formats its moment with.
std::string_view DateTimeTagPattern(const TCompiledTag& ATag) noexcept;

}  // namespace didu
