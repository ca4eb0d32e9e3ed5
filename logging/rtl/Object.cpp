/*
 * Answers the class name of an object from its run-time type information: the dynamic type's name
 * is demangled and cut after its last "::". ClassType and InheritsFrom answer nullptr and false.
 */
#include "Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace didu {

// Provisional: replaced by the type registry lookup.
TClass TObject::ClassType() const { return nullptr; }

std::string TObject::ClassName() const {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status),
                                              std::free);
  // When demangling fails, the mangled name is used. For example "didu::TIniFile" gives
  // "TIniFile".
  std::string result = status == 0 ? name.get() : typeid(*this).name();
  auto colon = result.rfind("::");
  return colon == std::string::npos ? result : result.substr(colon + 2);
}

bool TObject::InheritsFrom(TClass) const { return false; }

}  // namespace didu
