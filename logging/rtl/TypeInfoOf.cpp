#include <cxxabi.h>

#include <memory>
#include <typeinfo>

#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/TypeInfoOf.h>

namespace didu {

// Descriptors of classes known only by their C++ type information (an object's dynamic
// class), made on first use: what TypeInfoOf does for a type named at compile time.

namespace {

bool ReachesObject(const std::type_info& AClass) noexcept;

// The direct base through which a class derives from TObject: its first public base that
// is TObject or reaches it. The ABI's class type information lists a class's direct bases
// in declaration order; a class with one public non-virtual base at offset 0 has a shorter
// record of its own.
const std::type_info* ObjectBaseOf(const std::type_info& AClass) noexcept {
  if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&AClass))
    return ReachesObject(*single->__base_type) ? single->__base_type : nullptr;
  if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&AClass)) {
    for (unsigned i = 0; i < multiple->__base_count; ++i) {
      const abi::__base_class_type_info& base = multiple->__base_info[i];
      if (base.__is_public_p() && ReachesObject(*base.__base_type)) return base.__base_type;
    }
  }
  return nullptr;
}

bool ReachesObject(const std::type_info& AClass) noexcept {
  return AClass == typeid(TObject) || ObjectBaseOf(AClass) != nullptr;
}

}  // namespace

const TRttiType* TTypeRegistry::ForClass(const std::type_info& AClass) {
  if (const TRttiType* known = Find(AClass)) return known;
  // Made complete before it is published: a racing thread's copy may win, and both are
  // the same description.
  auto made = std::make_unique<TRttiType>(DemangledName(AClass), TTypeKind::tkClass, AClass);
  made->SetParent(ParentOfClass(AClass));
  return &Insert(std::move(made));
}

const TRttiType* TTypeRegistry::ParentOfClass(const std::type_info& AClass) {
  if (AClass == typeid(TObject)) return nullptr;
  const std::type_info* base = ObjectBaseOf(AClass);
  return base ? ForClass(*base) : TypeInfoOf<TObject>();
}

}  // namespace didu
