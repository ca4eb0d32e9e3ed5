// The library's own handler classes finish their asynchronous writing first thing in their
// destructors, so they may write asynchronously wherever they live (on the stack, inside
// another object), not only when created with new.
#pragma once

#include <typeinfo>

namespace didu {

bool IsLibraryHandlerClass(const std::type_info& AClass) noexcept;

}  // namespace didu
