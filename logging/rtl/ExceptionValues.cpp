// Exceptions as values: the library's own family is referred to, any other is replaced by
// an owned Exception that keeps what could be read of it, so an entry can be written
// after the exception is gone (an asynchronous handler's thread, a stored value).
#include <cxxabi.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/StdTypes.h>
#include <diduzedido/rtl/Values.h>

#include "rtl/DetachedText.h"
#include "rtl/Immortal.h"

namespace didu {

namespace {

// Shows its class as C++ spells it (ToString), and keeps the exception nested in the
// original alive for the entries below the original's.
class TExceptionStandIn final : public Exception, public detail::TDetachedText {
 public:
  TExceptionStandIn(std::string AMessage, std::exception_ptr ANested)
      : Exception(std::move(AMessage)), TDetachedText(std::string()), Nested(std::move(ANested)) {}
  const std::exception_ptr Nested;
};

// A class of the standard's family, described once in the type registry like any type.
const TRttiType* StdExceptionClassOf(const std::type_info& AClass) {
  if (const TRttiType* known = TTypeRegistry::Find(AClass)) return known;
  auto made = std::make_unique<TRttiType>(std::string(), TTypeKind::tkUnknown, AClass);
  detail::DescribeStdException(*made, AClass);
  return &TTypeRegistry::Insert(std::move(made));
}

// A thrown object of no exception class (an int, a string) gets a class of its own here,
// apart from the type registry, whose descriptor of the same C++ type is the plain value's.
const TRttiType* ThrownClassOf(const std::type_info& AClass) {
  struct TThrownClasses {
    std::mutex Lock;
    std::unordered_map<std::type_index, std::unique_ptr<TRttiType>> ByType;
  };
  static TImmortal<TThrownClasses> classes;
  const std::lock_guard lock(classes->Lock);
  std::unique_ptr<TRttiType>& type = classes->ByType[AClass];
  if (!type) {
    type = std::make_unique<TRttiType>(std::string(), TTypeKind::tkUnknown, AClass);
    detail::DescribeStdException(*type, AClass);
  }
  return type.get();
}

// The text of the exception being handled when it is a string; called in a catch block.
std::string ThrownText() {
  try {
    throw;
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text ? text : std::string();
  } catch (...) {
    return "(unknown exception)";
  }
}

// The stand-in, and its owner for the value to keep.
std::pair<TObject*, std::shared_ptr<const void>> MakeStandIn(const TRttiType* AClass, std::string AMessage,
                                                             std::exception_ptr ANested) {
  auto standIn = std::make_shared<TExceptionStandIn>(std::move(AMessage), std::move(ANested));
  standIn->Text = "(" + AClass->Name() + " @ " + detail::PointerText(standIn.get()) + ")";
  TObject* object = standIn.get();
  return {object, std::move(standIn)};
}

}  // namespace

void detail::DescribeStdException(TRttiType& AType, const std::type_info& AClass) {
  AType.SetName(CppTypeName(AClass));
  AType.SetKind(TTypeKind::tkClass);
}

TValue TValue::FromException(const std::exception& AException) {
  if (const auto* own = dynamic_cast<const Exception*>(&AException)) return TValue(own);
  const auto* nesting = dynamic_cast<const std::nested_exception*>(&AException);
  const TRttiType* type = StdExceptionClassOf(typeid(AException));
  auto [object, owner] = MakeStandIn(type, AException.what(), nesting ? nesting->nested_ptr() : nullptr);
  return OwnedObject(object, type, std::move(owner));
}

TValue TValue::FromException(std::exception_ptr AException) {
  if (!AException) return {};
  try {
    std::rethrow_exception(AException);
  } catch (const Exception& own) {
    // Rethrown, not copied: the object lives as long as the exception_ptr the value keeps.
    return OwnedObject(const_cast<Exception*>(&own), nullptr, std::make_shared<std::exception_ptr>(AException));
  } catch (const std::exception& other) {
    return FromException(other);
  } catch (...) {
    const std::type_info* thrown = abi::__cxa_current_exception_type();
    const TRttiType* type = ThrownClassOf(thrown ? *thrown : typeid(void));
    auto [object, owner] = MakeStandIn(type, ThrownText(), nullptr);
    return OwnedObject(object, type, std::move(owner));
  }
}

TValue TValue::NestedException() const {
  if (!IsObject() || !FObject) return {};
  if (const auto* standIn = dynamic_cast<const TExceptionStandIn*>(FObject)) return FromException(standIn->Nested);
  if (const auto* nesting = dynamic_cast<const std::nested_exception*>(FObject))
    return FromException(nesting->nested_ptr());
  return {};
}

}  // namespace didu
