/*
 * Registers an enum, a set over it, two classes and a record with the reflection system, then
 * checks the type information it reports: property order, visibility, readability, kinds,
 * attributes, defaults, reading and writing values, constructors, lookup by name, and how
 * unregistered types still describe themselves. The DIDU_REFLECT block builds everything through
 * chained calls. As the tests read them, Default and WithAttribute attach to the member declared
 * just before them. Every test reaches that information through TypeInfoOf, an object's ClassType
 * or the type registry, so the block must have run first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/Reflection.h>

namespace didu {
namespace {

// Attribute holding one string; the tests look it up by type with GetAttribute<TNote> and compare
// its Text.
class TNote : public TCustomAttribute {
 public:
  explicit TNote(std::string AText) : Text(std::move(AText)) {}
  std::string Text;
};

enum class TWeight : uint8_t { wThin, wBold };
using TWeights = TSet<TWeight>;

// Persistent class that offers each way of publishing a property: a getter and setter pair, plain
// public fields, a set field and a setter with no getter. FSize starts at 8 to match the
// Default(8) registered for Size.
class TFont : public TPersistent {
 public:
  TFont() = default;
  explicit TFont(int32_t ASize) : FSize(ASize) {}
  int32_t Size() const { return FSize; }
  void SetSize(int32_t ASize) { FSize = ASize; }
  // Has no getter to pair with, so the Secret property built from it is writable only and reading
  // it throws EReadError.
  void SetSecret(const std::string& ASecret) { FSecret = ASecret; }
  std::string Name = "Sans";
  TWeights Weights{TWeight::wBold};
  std::string FSecret;

 private:
  int32_t FSize = 8;
};

// Component whose Font getter returns a pointer to its own FFont member, so reading the Font
// property yields an object value that lives as long as the label; the const_cast lets a const
// getter return a mutable pointer.
class TLabel : public TComponent {
 public:
  using TComponent::TComponent;
  TFont* Font() const { return const_cast<TFont*>(&FFont); }
  std::string Caption;
  std::function<void()> OnClick;
  int32_t Internal = 0;

 private:
  TFont FFont;
};

// Plain record with no base class, registered field by field; Hidden is public in C++ and private
// only in its registration.
struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
  double Hidden = 0;
};

// Registers the test types. ReflectClass names the registered parent too, which is how
// GetProperties can continue into the parent's members and InheritsFrom can walk up.
DIDU_REFLECT(ReflectionTestTypes) {
  ReflectEnum<TWeight>("TWeight", {"wThin", "wBold"});
  ReflectSet<TWeights>("TWeights");
  ReflectClass<TFont, TPersistent>("TFont")
      .TypeAttribute<TNote>("font")
      .Published("Size", &TFont::Size, &TFont::SetSize)
      .Default(8)
      .WithAttribute<TNote>("size")
      .Published("Name", &TFont::Name)
      .Published("Weights", &TFont::Weights)
      .Published("Secret", &TFont::SetSecret)
      .Constructor<>()
      .Constructor<int32_t>();
  // One member of each visibility and kind: Font from a getter only, Caption public, OnClick a
  // std::function that is reported as tkMethod, Internal private; the one constructor takes the
  // owner.
  ReflectClass<TLabel, TComponent>("TLabel")
      .Published("Font", &TLabel::Font)
      .Public("Caption", &TLabel::Caption)
      .Published("OnClick", &TLabel::OnClick)
      .Private("Internal", &TLabel::Internal)
      .Constructor<TComponent*>();
  // Records use Field instead of Published; the optional last argument of Field sets the
  // visibility, as Hidden shows.
  ReflectRecord<TSize>("TSize")
      .Field("Width", &TSize::Width)
      .Field("Height", &TSize::Height)
      .WithAttribute<TNote>("h")
      .Field("Hidden", &TSize::Hidden, TMemberVisibility::mvPrivate);
}

// Turns the property list into names in the same order, so order checks compare plain vectors.
std::vector<std::string> NamesOf(const std::vector<const TRttiProperty*>& AProperties) {
  std::vector<std::string> names;
  for (const auto* property : AProperties) names.push_back(property->Name());
  return names;
}

TEST(Reflection, PropertiesComeInDeclarationOrderThenTheParents) {
  const TRttiType* label = TypeInfoOf<TLabel>();
  EXPECT_EQ(label->Name(), "TLabel");
  EXPECT_EQ(label->Parent(), TypeInfoOf<TComponent>());
  EXPECT_TRUE(label->InheritsFrom(TypeInfoOf<TPersistent>()));
  // Own properties come in registration order, private Internal included, followed by TComponent's
  // Name and Tag.
  EXPECT_EQ(NamesOf(label->GetProperties()),
            (std::vector<std::string>{"Font", "Caption", "OnClick", "Internal", "Name", "Tag"}));
}

TEST(Reflection, MembersKnowVisibilityReadabilityKindAndAttributes) {
  const TRttiType* font = TypeInfoOf<TFont>();
  const TRttiProperty* size = font->GetProperty("Size");
  const TRttiProperty* secret = font->GetProperty("Secret");
  ASSERT_TRUE(size && secret);
  EXPECT_EQ(size->Visibility(), TMemberVisibility::mvPublished);
  EXPECT_TRUE(size->IsReadable());
  EXPECT_FALSE(secret->IsReadable());
  EXPECT_TRUE(secret->IsWritable());
  EXPECT_EQ(size->MemberType()->Name(), "Integer");
  ASSERT_NE(size->GetAttribute<TNote>(), nullptr);
  EXPECT_EQ(size->GetAttribute<TNote>()->Text, "size");
  EXPECT_FALSE(font->GetProperty("Name")->HasAttributes());
  EXPECT_EQ(font->GetAttribute<TNote>()->Text, "font");

  const TRttiType* label = TypeInfoOf<TLabel>();
  EXPECT_EQ(label->GetProperty("OnClick")->MemberType()->Kind(), TTypeKind::tkMethod);
  EXPECT_EQ(label->GetProperty("Font")->MemberType()->Kind(), TTypeKind::tkClass);
  EXPECT_EQ(label->GetProperty("Caption")->Visibility(), TMemberVisibility::mvPublic);
  EXPECT_EQ(label->GetProperty("Internal")->Visibility(), TMemberVisibility::mvPrivate);
}

TEST(Reflection, PropertyValuesAreReadAndWrittenOnAnInstance) {
  TFont font(12);
  const TRttiType* type = font.ClassType();
  // The constructor set 12, so the value read differs from the registered default of 8.
  EXPECT_EQ(type->GetProperty("Size")->GetValue(&font).AsInteger(), 12);
  type->GetProperty("Size")->SetValue(&font, TValue(20));
  EXPECT_EQ(font.Size(), 20);
  type->GetProperty("Secret")->SetValue(&font, TValue("pw"));
  EXPECT_EQ(font.FSecret, "pw");
  EXPECT_THROW(type->GetProperty("Secret")->GetValue(&font), EReadError);
  // Ordinal 3 has bit 0 (wThin) and bit 1 (wBold) set, which adds wThin to the wBold the field
  // started with and gives the text [wThin,wBold].
  type->GetProperty("Weights")->SetValue(&font, TValue::FromOrdinal(TypeInfoOf<TWeights>(), 3));
  EXPECT_TRUE(font.Weights.Contains(TWeight::wThin));
  EXPECT_EQ(type->GetProperty("Weights")->GetValue(&font).ToString(), "[wThin,wBold]");
  // A string cannot convert to Integer, so SetValue throws instead of writing.
  EXPECT_THROW(type->GetProperty("Size")->SetValue(&font, TValue("x")), EInvalidCast);

  TLabel label;
  // Size is a TFont property; reading it on a TLabel fails the instance's type check.
  EXPECT_THROW(type->GetProperty("Size")->GetValue(&label), EInvalidCast);
  TValue nested = TypeInfoOf<TLabel>()->GetProperty("Font")->GetValue(&label);
  EXPECT_EQ(nested.AsObject()->ClassName(), "TFont");
}

TEST(Reflection, PublishedDefaultsAreKept) {
  EXPECT_TRUE(TypeInfoOf<TFont>()->GetProperty("Size")->HasDefault());
  EXPECT_EQ(TypeInfoOf<TFont>()->GetProperty("Size")->Default().AsInteger(), 8);
  EXPECT_FALSE(TypeInfoOf<TFont>()->GetProperty("Name")->HasDefault());
}

TEST(Reflection, RecordFieldsAreReadFromTheRecordData) {
  const TRttiType* type = TypeInfoOf<TSize>();
  ASSERT_EQ(type->GetFields().size(), 3u);
  TSize size{640, 480, 1.0};
  EXPECT_EQ(type->GetFields()[1]->Name(), "Height");
  EXPECT_EQ(type->GetFields()[1]->GetValue(&size).AsInteger(), 480);
  EXPECT_TRUE(type->GetFields()[1]->HasAttributes());
  EXPECT_EQ(type->GetFields()[2]->Visibility(), TMemberVisibility::mvPrivate);
  // Fields are indexed in registration order, so index 0 is Width.
  type->GetFields()[0]->SetValue(&size, TValue(1));
  EXPECT_EQ(size.Width, 1);
}

TEST(Reflection, ConstructorsAreChosenByParameterCountOwnFirst) {
  const auto constructors = TypeInfoOf<TFont>()->GetConstructors();
  ASSERT_GE(constructors.size(), 3u);  // two of TFont, then TObject's
  EXPECT_EQ(constructors[0]->ParameterCount(), 0u);
  EXPECT_EQ(constructors[1]->ParameterCount(), 1u);
  const TValue arguments[] = {TValue(14)};
  // Invoke takes the arguments as an array and returns an owning pointer; index 1 is the
  // one-parameter constructor, so the new font's size is 14.
  auto made = constructors[1]->Invoke(arguments);
  EXPECT_EQ(dynamic_cast<TFont&>(*made).Size(), 14);
  const TValue wrong[] = {TValue("x")};
  // A string argument cannot bind to the int32_t parameter.
  EXPECT_THROW(constructors[1]->Invoke(wrong), EInvalidCast);

  TComponent owner;
  const TValue ownerArgument[] = {TValue(&owner)};
  auto label = TypeInfoOf<TLabel>()->GetConstructors()[0]->Invoke(ownerArgument);
  // The TComponent* argument is passed through as the owner.
  EXPECT_EQ(static_cast<TComponent*>(label.get())->Owner(), &owner);
  // Takes the label out of the owner's list before both are destroyed separately at the end of the
  // test.
  owner.RemoveComponent(static_cast<TComponent*>(label.get()));
}

TEST(Reflection, TypesAreFoundByNameWithoutRegardToCase) {
  // Lookup ignores case, and an unknown name gives nullptr rather than throwing.
  EXPECT_EQ(TTypeRegistry::FindByName("tfont"), TypeInfoOf<TFont>());
  EXPECT_EQ(TTypeRegistry::FindByName("TNoSuchType"), nullptr);
}

TEST(Reflection, UnregisteredTypesStillDescribeThemselves) {
  struct TLoose {
    int A;
  };
  class TLooseObject : public TObject {};
  // Neither local type is registered: TLoose still reads as a record with no fields, and
  // TLooseObject still knows its class name and that it descends from TObject alone.
  EXPECT_EQ(TypeInfoOf<TLoose>()->Kind(), TTypeKind::tkRecord);
  EXPECT_TRUE(TypeInfoOf<TLoose>()->GetFields().empty());
  TLooseObject object;
  EXPECT_EQ(object.ClassName(), "TLooseObject");
  EXPECT_TRUE(object.InheritsFrom(TypeInfoOf<TObject>()));
  EXPECT_FALSE(object.InheritsFrom(TypeInfoOf<TPersistent>()));
}

}  // namespace
}  // namespace didu
