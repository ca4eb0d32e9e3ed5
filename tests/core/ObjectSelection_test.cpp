#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using F = TQLXLoggerFilter;
using test_support::LoggerTest;

// An attribute of no logger meaning: it only makes its member count as "with attributes".
class TMarker : public TCustomAttribute {};

class TGadget : public TPersistent {
 public:
  int32_t Size = 1;
  int32_t Hidden = 2;
  int32_t Tagged = 3;
  int32_t Color = 4;
  int32_t Odd = 5;
  void SetSecret(int32_t) {}
  std::function<void()> OnClick;
  std::shared_ptr<int32_t> Service;
  TClass Kind = nullptr;
};

class TBigGadget : public TGadget {
 public:
  int32_t BigSize() const { return 10; }
  int32_t Extra = 11;
};

// Narrows its own members to published ones without attributes whatever the logger allows.
class TNarrowGadget : public TGadget {};

class TBadge : public TPersistent {
 public:
  int32_t Level = 7;
};
class TSilentBadge : public TBadge {};

class TLabelled : public TPersistent {
 public:
  int32_t Width = 3;
  int32_t Caption = 4;
  TSilentBadge* Badge() const { return const_cast<TSilentBadge*>(&FBadge); }

 private:
  TSilentBadge FBadge;
};

class TNode : public TPersistent {
 public:
  int32_t Value = 1;
  TNode* Next = nullptr;
  TBadge* Missing = nullptr;
  int32_t Count = 2;
};

struct TSample {
  int32_t A = 1;
  std::function<void()> Callback;
  std::string B = "b";
  TClass Kind = nullptr;
  double C = 2.5;
};

DIDU_REFLECT(ObjectSelectionTypes) {
  ReflectClass<TGadget, TPersistent>("TGadget")
      .Published("Size", &TGadget::Size)
      .Public("Hidden", &TGadget::Hidden)
      .Public("Tagged", &TGadget::Tagged)
      .WithAttribute<TMarker>()
      .Published("Color", &TGadget::Color)
      .WithAttribute<TMarker>()
      .Published("Secret", &TGadget::SetSecret)
      .Published("OnClick", &TGadget::OnClick)
      .Published("Service", &TGadget::Service)
      .Published("Kind", &TGadget::Kind)
      .Published("parent", &TGadget::Odd)
      .Published("OWNER", &TGadget::Odd)
      .Public("Touch", &TGadget::Odd)
      .Protected("Guarded", &TGadget::Odd)
      .Private("Own", &TGadget::Odd);
  ReflectClass<TBigGadget, TGadget>("TBigGadget")
      .Published("Size", &TBigGadget::BigSize)
      .Published("Extra", &TBigGadget::Extra);
  ReflectClass<TNarrowGadget, TGadget>("TNarrowGadget")
      .TypeAttribute<QLXLoggerClassFilter>(TQLXLoggerFilters{F::lfPublished});
  ReflectClass<TBadge, TPersistent>("TBadge")
      .TypeAttribute<QLXLoggerFormattingAttribute>("Badge {%s}", false)
      .Published("Level", &TBadge::Level);
  ReflectClass<TSilentBadge, TBadge>("TSilentBadge").TypeAttribute<QLXLoggerFormattingAttribute>("Badge {%s}", true);
  ReflectClass<TLabelled, TPersistent>("TLabelled")
      .Published("Width", &TLabelled::Width)
      .Published("Caption", &TLabelled::Caption)
      .WithAttribute<QLXLoggerFormattingAttribute>("Caption={%s}")
      .Published("Badge", &TLabelled::Badge);
  ReflectClass<TNode, TPersistent>("TNode")
      .Published("Value", &TNode::Value)
      .Published("Next", &TNode::Next)
      .Published("Missing", &TNode::Missing)
      .Published("Count", &TNode::Count);
  ReflectRecord<TSample>("TSample")
      .Field("A", &TSample::A)
      .Field("Callback", &TSample::Callback)
      .Field("B", &TSample::B)
      .Field("Kind", &TSample::Kind)
      .Field("C", &TSample::C);
}

struct TSelectionCase {
  std::string Name;
  TQLXLoggerFilters Filters;
  std::function<TValue()> Value;
  TQLXLoggerStringArray PropertyNames;
  std::vector<std::string> Expected;
};

void PrintTo(const TSelectionCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

const TQLXLoggerFilters AllFilters{F::lfPublic, F::lfPublished, F::lfPublicWithAttributes,
                                   F::lfPublishedWithAttributes};

// Objects live as long as the test binary so the value factories can hand out pointers.
TGadget Gadget;
TBigGadget BigGadget;
TNarrowGadget NarrowGadget;
TBadge Badge;
TSilentBadge SilentBadge;
TLabelled Labelled;
TNode Outer;
TNode Inner;

std::vector<TSelectionCase> SelectionCases() {
  Outer.Next = &Inner;
  const auto gadget = [] { return TValue(&Gadget); };
  return {
      {"AllFilters",
       AllFilters,
       gadget,
       {},
       {"1 @0", "1.0 Size@1 [Value: 1]", "1.1 Hidden@1 [Value: 2]", "1.2 Tagged@1 [Value: 3]",
        "1.3 Color@1 [Value: 4]"}},
      // Hidden is skipped without taking an index; Secret (write-only), OnClick (method),
      // Service (interface), Kind (class reference), parent/OWNER/Touch and the protected
      // and private members never appear.
      {"PublishedOnly", {F::lfPublished}, gadget, {}, {"1 @0", "1.0 Size@1 [Value: 1]"}},
      {"PublicWithAttributesOnly", {F::lfPublicWithAttributes}, gadget, {}, {"1 @0", "1.0 Tagged@1 [Value: 3]"}},
      {"PublishedWithAttributesOnly", {F::lfPublishedWithAttributes}, gadget, {}, {"1 @0", "1.0 Color@1 [Value: 4]"}},
      {"ClassFilterNarrowsAllFilters",
       AllFilters,
       [] { return TValue(&NarrowGadget); },
       {},
       {"1 @0", "1.0 Size@1 [Value: 1]"}},
      {"RedeclaredPropertyOnce",
       AllFilters,
       [] { return TValue(&BigGadget); },
       {},
       {"1 @0", "1.0 Size@1 [Value: 10]", "1.1 Extra@1 [Value: 11]", "1.2 Hidden@1 [Value: 2]",
        "1.3 Tagged@1 [Value: 3]", "1.4 Color@1 [Value: 4]"}},
      {"FormattedTypeWithoutMembers", AllFilters, [] { return TValue(&Badge); }, {}, {"1 @0 [Value: Badge TBadge]"}},
      // A formatting attribute on the type replaces the plain entry; members follow only
      // when it says so.
      {"FormattedTypeWithMembers",
       AllFilters,
       [] { return TValue(&SilentBadge); },
       {},
       {"1 @0 [Value: Badge TSilentBadge]", "1.0 Level@1 [Value: 7]"}},
      {"FormattedMemberAndNestedFormattedType",
       AllFilters,
       [] { return TValue(&Labelled); },
       {},
       {"1 @0", "1.0 Width@1 [Value: 3]", "1.1 @1 [Value: Caption=4]", "1.2 @1 [Value: Badge TSilentBadge]",
        "1.2.0 Level@2 [Value: 7]"}},
      // The list filters the first level only (case-insensitively); skipped members keep
      // their indexes and Badge's own members are not filtered.
      {"PropertyNamesFirstLevelOnly",
       AllFilters,
       [] { return TValue(&Labelled); },
       {"badge"},
       {"1 @0", "1.2 @1 [Value: Badge TSilentBadge]", "1.2.0 Level@2 [Value: 7]"}},
      // Next leads to another TNode and Missing to no object: both take an index, neither writes.
      {"CycleAndAbsentObject",
       AllFilters,
       [] { return TValue(&Outer); },
       {},
       {"1 @0", "1.0 Value@1 [Value: 1]", "1.3 Count@1 [Value: 2]"}},
      {"RecordFieldsInOrder",
       AllFilters,
       [] { return TValue(TSample{}); },
       {},
       {"1 @0", "1.0 A@1 [Value: 1]", "1.1 B@1 [Value: b]", "1.2 C@1 [Value: 2.5]"}},
  };
}

// "ID Name@Indent Value"; the plain entry of an object or record shows no value, since
// it holds an address.
std::string Describe(const TQLXLoggerOutputInformation& AEntry) {
  std::string text =
      AEntry.ID + " " + (AEntry.ValueNames.empty() ? "" : AEntry.ValueNames[0]) + "@" + std::to_string(AEntry.Indent);
  if (AEntry.ValueOutput.rfind("[Value: (", 0) != 0) text += " " + AEntry.ValueOutput;
  return text;
}

class ObjectSelectionTest : public LoggerTest, public ::testing::WithParamInterface<TSelectionCase> {};

TEST_P(ObjectSelectionTest, WritesTheSelectedMembers) {
  const TSelectionCase& c = GetParam();
  FLogger.SetFilters(c.Filters);
  FLogger.SetRootID(1);
  FLogger.Debug(c.Value(), c.PropertyNames);
  std::vector<std::string> actual;
  for (const auto& entry : FEntries) actual.push_back(Describe(entry));
  EXPECT_EQ(actual, c.Expected);
  EXPECT_EQ(FLogger.IndentDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Walks, ObjectSelectionTest, ::testing::ValuesIn(SelectionCases()),
                         [](const auto& AInfo) { return AInfo.param.Name; });

}  // namespace
}  // namespace didu
