// Type names read from the compiler's type information.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <diduzedido/rtl/TypeInfo.h>

#include "rtl/ReplaceAll.h"

namespace didu {

namespace {

std::string Demangle(const std::type_info& AType) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(AType.name());
}

// What the library's ABI spells out and a developer never writes. The string spellings
// come first: the inline namespace is part of them.
constexpr std::pair<std::string_view, std::string_view> kSpellings[] = {
    {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
    {"std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
    {"std::basic_string_view<char, std::char_traits<char> >", "std::string_view"},
    {"__cxx11::", ""},
    {"[abi:cxx11]", ""},
};

constexpr std::string_view kNestedWrapper = "std::_Nested_exception<";

// std::throw_with_nested throws an unnamed subclass of the exception given to it: the
// exception's own name is the one a reader knows.
std::string WithoutNestedWrapper(std::string AName) {
  if (AName.starts_with(kNestedWrapper) && AName.ends_with('>'))
    return AName.substr(kNestedWrapper.size(), AName.size() - kNestedWrapper.size() - 1);
  return AName;
}

}  // namespace

std::string DemangledName(const std::type_info& AType) {
  std::string name = WithoutNestedWrapper(Demangle(AType));
  // Drop namespaces, but not inside template arguments.
  const size_t templateStart = name.find('<');
  const size_t colon = name.rfind("::", templateStart == std::string::npos ? std::string::npos : templateStart);
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string CppTypeName(const std::type_info& AType) {
  std::string name = Demangle(AType);
  for (const auto& [spelled, written] : kSpellings) name = ReplaceAll(name, std::string(spelled), std::string(written));
  // The demangler closes nested templates as "> >" (and a string replaced above as
  // "std::string >"); ">>" is how they are written now.
  name = ReplaceAll(name, std::string(" >"), std::string(">"));
  return WithoutNestedWrapper(std::move(name));
}

}  // namespace didu
