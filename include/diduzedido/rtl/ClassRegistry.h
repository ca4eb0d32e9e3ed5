// The program-wide class registry: classes registered by their class name and found by
// name without regard to case, as configuration loading needs to create objects from the
// class names it reads.
#pragma once

#include <initializer_list>
#include <string_view>

#include <diduzedido/rtl/TypeInfo.h>

namespace didu {

// Registering the same class again changes nothing; registering a different class under
// a name that is taken raises EFilerError "A class named %s already exists".
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> AClasses);
void UnRegisterClass(TClass AClass);
// The class registered under the name, or nullptr.
TClass GetClass(std::string_view AClassName);
// As GetClass, but raises EClassNotFound "Class %s not found".
TClass FindClass(std::string_view AClassName);

}  // namespace didu
