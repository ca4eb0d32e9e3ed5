// Walks over members whose values the reflection layer has to produce or look up on the
// way: objects and records returned by value, and classes that were never registered.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

class TWalkFont : public TPersistent {
 public:
  int32_t Size = 9;
  std::string Face = "Mono";
};

struct TWalkMargins {
  int32_t Left = 0;
  int32_t Top = 0;
};

// Cannot be copied or moved: a getter can still return one by value.
class TWalkBadge : public TPersistent {
 public:
  explicit TWalkBadge(std::string AText) : Text(std::move(AText)) {}
  TWalkBadge(const TWalkBadge&) = delete;
  TWalkBadge& operator=(const TWalkBadge&) = delete;
  std::string Text;
};

class TWalkForm : public TPersistent {
 public:
  TWalkFont Font() const {
    TWalkFont font;
    font.Size = FFontSize;
    font.Face = "Serif";
    return font;
  }
  TWalkMargins Margins() const { return {3, 4}; }
  void SetFont(const TWalkFont& AFont) { FFontSize = AFont.Size; }
  TWalkBadge Badge() const { return TWalkBadge("new"); }
  const TWalkFont& StoredFont() const { return FStored; }
  TWalkFont* StoredFontPointer() const { return const_cast<TWalkFont*>(&FStored); }

  int32_t FFontSize = 12;
  TWalkFont FStored;
};

DIDU_REFLECT(WalksTypes) {
  ReflectClass<TWalkFont, TPersistent>("TWalkFont")
      .Published("Size", &TWalkFont::Size)
      .Published("Face", &TWalkFont::Face);
  ReflectRecord<TWalkMargins>("TWalkMargins").Field("Left", &TWalkMargins::Left).Field("Top", &TWalkMargins::Top);
  ReflectClass<TWalkBadge, TPersistent>("TWalkBadge").Published("Text", &TWalkBadge::Text);
  ReflectClass<TWalkForm, TPersistent>("TWalkForm")
      .Published("Font", &TWalkForm::Font, &TWalkForm::SetFont)
      .Published("Margins", &TWalkForm::Margins)
      .Published("Lambda",
                 [](const TWalkForm& AForm) {
                   TWalkFont font;
                   font.Size = AForm.FFontSize + 1;
                   return font;
                 })
      .Published("Badge", &TWalkForm::Badge)
      .Published("StoredFont", &TWalkForm::StoredFont)
      .Published("StoredFontPointer", &TWalkForm::StoredFontPointer);
}

// "ID Name=Value" of every entry; an object shows its class, not its address.
class WalkTest : public test_support::LoggerTest {
 protected:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& entry : FEntries) {
      const TValue& value = entry.Values.at(0);
      lines.push_back(entry.ID + " " + entry.ValueNames.at(0) + "=" +
                      (value.IsObject() ? "<" + value.TypeName() + ">" : entry.ValueOutput));
    }
    return lines;
  }
  const TRttiProperty& Property(const std::string& AName) const {
    const TRttiProperty* property = TypeInfoOf<TWalkForm>()->GetProperty(AName);
    if (!property) throw EArgumentException("no property " + AName);
    return *property;
  }
};

// ---------------------------------------------------------------------------------------
// Getters that return by value

using ByValueGetterWalk = WalkTest;

TEST_F(ByValueGetterWalk, ObjectsAndRecordsReturnedByValueAreWalkedMemberByMember) {
  TWalkForm form;
  FLogger.SetRootID(1);
  FLogger.Debug(form);
  const std::vector<std::string> expected = {
      "1 =<TWalkForm>",
      "1.0 Font=<TWalkFont>",
      "1.0.0 Size=[Value: 12]",
      "1.0.1 Face=[Value: Serif]",
      "1.1 Margins=[Value: (record)]",
      "1.1.0 Left=[Value: 3]",
      "1.1.1 Top=[Value: 4]",
      "1.2 Lambda=<TWalkFont>",
      "1.2.0 Size=[Value: 13]",
      "1.2.1 Face=[Value: Mono]",
      "1.3 Badge=<TWalkBadge>",
      "1.3.0 Text=[Value: new]",
      "1.4 StoredFont=<TWalkFont>",
      "1.4.0 Size=[Value: 9]",
      "1.4.1 Face=[Value: Mono]",
      "1.5 StoredFontPointer=<TWalkFont>",
      "1.5.0 Size=[Value: 9]",
      "1.5.1 Face=[Value: Mono]",
  };
  EXPECT_EQ(Lines(), expected);
}

TEST_F(ByValueGetterWalk, AReturnedObjectLivesAsLongAsAnyCopyOfItsValue) {
  TWalkForm form;
  TValue copy;
  {
    const TValue value = Property("Font").GetValue(&form);
    copy = value;
  }
  form.FFontSize = 99;  // the value holds what the getter returned, not a view of the form
  auto* font = dynamic_cast<TWalkFont*>(copy.AsObject());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Size, 12);
  EXPECT_EQ(copy.TypeName(), "TWalkFont");
}

TEST_F(ByValueGetterWalk, ReferencesAndPointersStillReferToTheObjectItself) {
  TWalkForm form;
  EXPECT_EQ(Property("StoredFont").GetValue(&form).AsObject(), &form.FStored);
  EXPECT_EQ(Property("StoredFontPointer").GetValue(&form).AsObject(), &form.FStored);
}

TEST_F(ByValueGetterWalk, AnObjectPropertyByValueIsWrittenThroughItsSetter) {
  TWalkForm form;
  TWalkFont font;
  font.Size = 20;
  Property("Font").SetValue(&form, TValue(font));  // a value referring to the object
  EXPECT_EQ(form.FFontSize, 20);
  TWalkForm other;
  other.FFontSize = 30;
  Property("Font").SetValue(&form, Property("Font").GetValue(&other));  // a value owning it
  EXPECT_EQ(form.FFontSize, 30);
  EXPECT_THROW(Property("Font").SetValue(&form, TValue(std::string("x"))), EInvalidCast);
}

// ---------------------------------------------------------------------------------------
// Classes never registered: described by their nearest ancestors, whatever came before

class TWalkPanel : public TPersistent {
 public:
  int32_t Width = 640;
};

DIDU_REFLECT(WalkPanel) { ReflectClass<TWalkPanel, TPersistent>("TWalkPanel").Published("Width", &TWalkPanel::Width); }

// A base outside the TObject tree, listed first so the class's ancestry is not its first base.
struct TWalkTagged {
  virtual ~TWalkTagged() = default;
  int32_t Tag = 0;
};

using UnregisteredSubclassWalk = WalkTest;

TEST_F(UnregisteredSubclassWalk, LogsTheSameEntriesWhetherOrNotABaseReferenceCameFirst) {
  class TSubPanel : public TWalkPanel {};
  class TSubSubPanel : public TSubPanel {};
  class TTaggedPanel : public TWalkTagged, public TWalkPanel {};
  TSubPanel sub;
  TSubSubPanel subSub;
  TTaggedPanel tagged;
  const std::pair<std::string, TWalkPanel*> cases[] = {
      {"TSubPanel", &sub}, {"TSubSubPanel", &subSub}, {"TTaggedPanel", &tagged}};
  // Each object is logged by its own static type first, then through a base reference,
  // then by its own type again; all three walks must agree.
  auto logged = [this](const TValue& AValue) {
    FEntries.clear();
    FLogger.SetRootID(1);
    FLogger.Debug(AValue);
    return Lines();
  };
  const std::vector<TValue> byOwnType = {TValue(sub), TValue(subSub), TValue(tagged)};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    const std::vector<std::string> first = logged(byOwnType[i]);
    ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(first);
    EXPECT_EQ(first[1], "1.0 Width=[Value: 640]");
    EXPECT_EQ(logged(TValue(cases[i].second)), first);
    EXPECT_EQ(logged(byOwnType[i]), first);
    EXPECT_EQ(byOwnType[i].TypeName(), cases[i].first);
  }
  EXPECT_EQ(TypeInfoOf<TSubSubPanel>()->Parent(), TypeInfoOf<TSubPanel>());
  EXPECT_EQ(TypeInfoOf<TTaggedPanel>()->Parent(), TypeInfoOf<TWalkPanel>());
}

TEST_F(UnregisteredSubclassWalk, AClassMetOnlyThroughABaseReferenceKnowsItsAncestry) {
  class THiddenPanel : public TWalkPanel {};
  const std::unique_ptr<TObject> object = std::make_unique<THiddenPanel>();
  const TRttiType* type = object->ClassType();
  EXPECT_EQ(type->Name(), "THiddenPanel");
  EXPECT_EQ(type->Parent(), TypeInfoOf<TWalkPanel>());
  EXPECT_TRUE(object->InheritsFrom(TypeInfoOf<TPersistent>()));
  EXPECT_EQ(TValue(object.get()).TypeInfo(), type);
}

// Several threads describe the same never-registered classes for the first time at once,
// some through base references and some by the classes' own types. Meant to be run under
// ThreadSanitizer as well, which reports any description written while another reads it.
template <int N>
class TRacedPanel : public TWalkPanel {};

// The class name and property names of a fresh object of TRacedPanel<N>.
template <int N>
std::string DescribeRaced(bool AThroughBase) {
  TRacedPanel<N> object;
  TWalkPanel* base = &object;
  const TValue value = AThroughBase ? TValue(base) : TValue(object);
  std::string line = value.TypeName() + ":";
  for (const TRttiProperty* property : value.TypeInfo()->GetProperties()) line += property->Name() + ",";
  return line;
}

template <int... N>
std::vector<std::string> DescribeRaced(std::integer_sequence<int, N...>, bool AThroughBase) {
  return {DescribeRaced<N>(AThroughBase)...};
}

TEST_F(UnregisteredSubclassWalk, DescriptionsAreReadRaceFreeFromSeveralThreads) {
  constexpr int threadCount = 4;
  using TRaced = std::make_integer_sequence<int, 8>;
  std::atomic<int> ready{0};
  std::vector<std::vector<std::string>> results(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threadCount) std::this_thread::yield();
      results[static_cast<size_t>(t)] = DescribeRaced(TRaced{}, t % 2 == 0);
    });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.size(), 8u);
    for (const std::string& line : result) EXPECT_EQ(line.substr(line.find(':')), ":Width,") << line;
    EXPECT_EQ(result, results[0]);
  }
}

}  // namespace
}  // namespace didu
