/*
 * Tests the class registry, the ownership of components, the published Name and Tag, the error
 * that TPersistent's Assign raises and the reentrant critical section. The test classes are
 * reflected under names chosen here, so registry lookups go by the reflected name rather than the
 * C++ type name, and they ignore case.
 */
#include <thread>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

namespace didu {
namespace {

class TWidgetA : public TComponent {};
class TWidgetB : public TComponent {};
class TOther : public TComponent {};

// TWidgetA is reflected as TWidget, so the lookups below use that name. TWidgetB is reflected
// inside its own test.
DIDU_REFLECT(ClassesTestTypes) {
  ReflectClass<TWidgetA, TComponent>("TWidget");
  ReflectClass<TOther, TComponent>("TOther");
}

TEST(ClassRegistry, FindsClassesWithoutRegardToCase) {
  RegisterClass(TypeInfoOf<TWidgetA>());
  RegisterClass(TypeInfoOf<TWidgetA>());  // again: no change, no error
  EXPECT_EQ(GetClass("twidget"), TypeInfoOf<TWidgetA>());
  EXPECT_EQ(FindClass("TWIDGET"), TypeInfoOf<TWidgetA>());
  EXPECT_EQ(GetClass("TComponent"), TypeInfoOf<TComponent>());
  EXPECT_EQ(GetClass("TNothing"), nullptr);
  // FindClass raises EClassNotFound where GetClass returns null.
  try {
    FindClass("TNothing");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNothing not found");
  }
  UnRegisterClass(TypeInfoOf<TWidgetA>());
  EXPECT_EQ(GetClass("TWidget"), nullptr);
}

TEST(ClassRegistry, ADifferentClassUnderATakenNameIsAnError) {
  RegisterClass(TypeInfoOf<TOther>());
  // The name differs from TOther's only in case, and the registry counts it as the same name.
  ReflectClass<TWidgetB, TComponent>("TOTHER");
  try {
    RegisterClass(TypeInfoOf<TWidgetB>());
    FAIL();
  } catch (const EFilerError& e) {
    EXPECT_EQ(e.Message(), "A class named TOTHER already exists");
  }
}

TEST(TComponent, OwnerFreesItsComponentsAndForgetsFreedOnes) {
  // These are created with new because the owner, not the test, frees the components it owns.
  auto* owner = new TComponent;
  auto* first = new TComponent(owner);
  auto* second = new TComponent(owner);
  ASSERT_EQ(owner->ComponentCount(), 2);
  // Deleting a component removes it from its owner's list, so the owner will not free it a second
  // time.
  delete first;
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), second);
  delete owner;  // frees second; LeakSanitizer would report it otherwise
}

TEST(TComponent, NameAndTagArePublished) {
  TComponent component;
  const TRttiType* type = TypeInfoOf<TComponent>();
  type->GetProperty("Name")->SetValue(&component, TValue("Main"));
  type->GetProperty("Tag")->SetValue(&component, TValue(intptr_t{7}));
  EXPECT_EQ(component.Name(), "Main");
  EXPECT_EQ(component.Tag(), 7);
}

TEST(TPersistent, AssignWithoutSupportRaisesTheAssignError) {
  TPersistent target;
  TComponent source;
  try {
    target.Assign(&source);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TPersistent");
  }
}

// Two Enter calls on one thread need two Leave calls before another thread's TryEnter succeeds.
TEST(TCriticalSection, IsReentrantAndExcludesOtherThreads) {
  TCriticalSection lock;
  lock.Enter();
  lock.Enter();
  bool otherGotIt = true;
  // Tried from another thread while this thread still holds the lock twice; join makes the result
  // visible here.
  std::thread([&] { otherGotIt = lock.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  lock.Leave();
  lock.Leave();
  std::thread([&] {
    otherGotIt = lock.TryEnter();
    if (otherGotIt) lock.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

}  // namespace
}  // namespace didu
