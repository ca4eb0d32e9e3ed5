// The library's own types, described on first use (detail::DescribeBuiltInTypes): a
// program's own start-up code (a logger defined at namespace scope) may run before the
// library's, and in a static build it usually does. A block
//
//   DIDU_REFLECT_BUILT_IN(Logger) { ...registrations... }
//
// defines didu::builtin::ReflectLogger, which BuiltInTypes.cpp lists and runs once.
#pragma once

#include <diduzedido/rtl/TypeInfo.h>

#define DIDU_REFLECT_BUILT_IN(Tag) void ::didu::builtin::Reflect##Tag()

namespace didu {

namespace builtin {
void ReflectClasses();
void ReflectLoggerEnumerationNames();
void ReflectOutputFormats();
void ReflectValidations();
void ReflectBaseOutputHandler();
void ReflectCustomFileOutputHandler();
void ReflectConsoleOutputHandler();
void ReflectTextOutputHandler();
void ReflectJsonOutputHandler();
void ReflectTerminalOutputHandler();
void ReflectHtmlOutputHandler();
void ReflectLogger();
void ReflectConfigurationSavers();
}  // namespace builtin

}  // namespace didu
