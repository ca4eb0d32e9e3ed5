/*
 * Checks how Boost.Describe annotations feed the library's reflection and logging. Described
 * structs, classes and enums are logged member by member or by name, with no explicit
 * registration. Each test logs through a logger whose OnOutput collects "ID name=value" strings.
 * The root ID is set to 1, so members appear as 1.0, 1.1 and so on. The cases cover visibilities,
 * the parent chain, several, nested, hiding and virtual bases, a mixin beside the TObject base, a
 * self-referential type, and an enumeration with gaps.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/BoostDescribe.h>

namespace didu {
namespace {

enum class TShade : uint8_t { Light, Dark };
BOOST_DESCRIBE_ENUM(TShade, Light, Dark)

enum class TGappy { First = 0, Third = 2 };
// Values 0 and 2 leave a gap, which makes explicit registration of this enum throw.
BOOST_DESCRIBE_ENUM(TGappy, First, Third)

struct TPoint {
  int32_t X = 1;
  int32_t Y = 2;
  TShade Shade = TShade::Dark;
};
BOOST_DESCRIBE_STRUCT(TPoint, (), (X, Y, Shade))

class TShape : public TPersistent {
 public:
  std::string Name = "box";
  TPoint Origin;

 protected:
  int32_t Guarded = 3;

 private:
  int32_t Secret = 4;
  // The three lists set the public, protected and private visibilities checked later; only public
  // members are logged.
  BOOST_DESCRIBE_CLASS(TShape, (TPersistent), (Name, Origin), (Guarded), (Secret))
};

class TSquare : public TShape {
 public:
  int32_t Side = 5;
  // Naming TShape as a described base makes it the registered parent of TSquare.
  BOOST_DESCRIBE_CLASS(TSquare, (TShape), (Side), (), ())
};

// A self-referential type: registering it meets itself again.
struct TNode {
  int32_t Value = 0;
  // A vector of its own type, so the field's element type points back at TNode.
  std::vector<TNode> Children;
};
BOOST_DESCRIBE_STRUCT(TNode, (), (Value, Children))

// Described bases: several, nested, hiding a base member, and a virtual diamond.
struct TFirstBase {
  int32_t A = 1;
};
BOOST_DESCRIBE_STRUCT(TFirstBase, (), (A))
struct TSecondBase {
  int32_t B = 2;
};
BOOST_DESCRIBE_STRUCT(TSecondBase, (), (B))
struct TBoth : TFirstBase, TSecondBase {
  int32_t C = 3;
};
BOOST_DESCRIBE_STRUCT(TBoth, (TFirstBase, TSecondBase), (C))
struct TDeeper : TBoth {
  int32_t D = 4;
};
BOOST_DESCRIBE_STRUCT(TDeeper, (TBoth), (D))
struct THiding : TFirstBase {
  // Same name as the base's A, so only this one appears among the members.
  int32_t A = 9;
};
BOOST_DESCRIBE_STRUCT(THiding, (TFirstBase), (A))
struct TRoot {
  int32_t R = 1;
};
BOOST_DESCRIBE_STRUCT(TRoot, (), (R))
struct TLeft : virtual TRoot {
  // The virtual base means the diamond has a single TRoot, so R is listed once.
  int32_t L = 2;
};
BOOST_DESCRIBE_STRUCT(TLeft, (TRoot), (L))
struct TRight : virtual TRoot {
  int32_t Ri = 3;
};
BOOST_DESCRIBE_STRUCT(TRight, (TRoot), (Ri))
struct TDiamond : TLeft, TRight {
  int32_t Di = 4;
};
BOOST_DESCRIBE_STRUCT(TDiamond, (TLeft, TRight), (Di))

// A class with a described mixin next to its TObject base; the mixin has a base of its own.
struct TStyle : TFirstBase {
  int32_t Color = 7;
};
BOOST_DESCRIBE_STRUCT(TStyle, (TFirstBase), (Color))
class TStyledShape : public TShape, public TStyle {
 public:
  int32_t Border = 6;
  BOOST_DESCRIBE_CLASS(TStyledShape, (TShape, TStyle), (Border), (), ())
};

enum class TLabelled { Zero, One };
BOOST_DESCRIBE_ENUM(TLabelled, Zero, One)
DIDU_REFLECT_DESCRIBED(TLabelled)

class BoostDescribeTest : public ::testing::Test {
 protected:
  BoostDescribeTest() {
    FLogger.OnOutput = [this](TObject*, const TQLXLoggerOutputInformation& AEntry) {
      // ValueNames.at(0) is the member name, which is empty for the root entry; hence the "1 =" in
      // the expectations.
      FEntries.push_back(AEntry.ID + " " + AEntry.ValueNames.at(0) + "=" + AEntry.ValueOutput);
    };
  }
  TQLXCustomLogger FLogger;
  std::vector<std::string> FEntries;
};

TEST_F(BoostDescribeTest, ADescribedStructLogsFieldByFieldWithoutRegistration) {
  FLogger.SetRootID(1);
  // The root entry is the record itself; its members follow as children 1.0 onward.
  FLogger.Debug(TPoint{});
  const std::vector<std::string> expected = {"1 =[Value: (record)]", "1.0 X=[Value: 1]", "1.1 Y=[Value: 2]",
                                             "1.2 Shade=[Value: Dark]"};
  EXPECT_EQ(FEntries, expected);
  EXPECT_EQ(TValue(TPoint{}).TypeName(), "TPoint");
}

TEST_F(BoostDescribeTest, ADescribedClassKeepsVisibilitiesAndItsParent) {
  TSquare square;
  FLogger.SetRootID(1);
  FLogger.Debug(&square);
  // Own members first, then the parent's; protected and private members are never logged,
  // and the nested described struct registered itself on the way.
  ASSERT_GE(FEntries.size(), 4u);
  EXPECT_EQ(FEntries[1], "1.0 Side=[Value: 5]");
  EXPECT_EQ(FEntries[2], "1.1 Name=[Value: box]");
  EXPECT_EQ(FEntries[3].substr(0, 11), "1.2 Origin=");
  // Seven entries: the root, Side, Name, Origin, and Origin's three members.
  EXPECT_EQ(FEntries.size(), 7u) << ::testing::PrintToString(FEntries);

  const TRttiType* shape = TypeInfoOf<TShape>();
  EXPECT_EQ(TypeInfoOf<TSquare>()->Parent(), shape);
  std::vector<std::pair<std::string, TMemberVisibility>> members;
  for (const auto& property : shape->GetDeclaredProperties())
    members.emplace_back(property->Name(), property->Visibility());
  const std::vector<std::pair<std::string, TMemberVisibility>> expected = {{"Name", TMemberVisibility::mvPublic},
                                                                           {"Origin", TMemberVisibility::mvPublic},
                                                                           {"Guarded", TMemberVisibility::mvProtected},
                                                                           {"Secret", TMemberVisibility::mvPrivate}};
  // Reflection keeps all four members with their visibilities, even though logging shows only the
  // public ones.
  EXPECT_EQ(members, expected);
}

TEST_F(BoostDescribeTest, DescribedBasesComeFirstInDeclarationOrderRecursively) {
  struct TCase {
    TValue Value;
    std::vector<std::string> Members;
  };
  const TCase cases[] = {
      {TBoth{}, {"1.0 A=[Value: 1]", "1.1 B=[Value: 2]", "1.2 C=[Value: 3]"}},
      {TDeeper{}, {"1.0 A=[Value: 1]", "1.1 B=[Value: 2]", "1.2 C=[Value: 3]", "1.3 D=[Value: 4]"}},
      {THiding{}, {"1.0 A=[Value: 9]"}},  // the base's A is hidden by the struct's own
      {TDiamond{}, {"1.0 R=[Value: 1]", "1.1 L=[Value: 2]", "1.2 Ri=[Value: 3]", "1.3 Di=[Value: 4]"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Value.TypeName());
    FEntries.clear();
    FLogger.SetRootID(1);
    FLogger.Debug(test.Value);
    std::vector<std::string> expected = {"1 =[Value: (record)]"};
    expected.insert(expected.end(), test.Members.begin(), test.Members.end());
    EXPECT_EQ(FEntries, expected);
  }
}

TEST_F(BoostDescribeTest, ADescribedMixinsMembersAreTheClasssOwnAheadOfItsDeclaredOnes) {
  TStyledShape shape;
  FLogger.SetRootID(1);
  FLogger.Debug(&shape);
  // Nine entries: the root, A, Color, Border, Name, Origin, and Origin's three members.
  ASSERT_EQ(FEntries.size(), 9u) << ::testing::PrintToString(FEntries);
  const std::vector<std::string> members(FEntries.begin() + 1, FEntries.begin() + 5);
  const std::vector<std::string> expected = {"1.0 A=[Value: 1]", "1.1 Color=[Value: 7]", "1.2 Border=[Value: 6]",
                                             "1.3 Name=[Value: box]"};
  EXPECT_EQ(members, expected);
  // The parent remains TShape on the TObject side; TStyle's members are folded in as the class's
  // own.
  EXPECT_EQ(TypeInfoOf<TStyledShape>()->Parent(), TypeInfoOf<TShape>());
}

TEST_F(BoostDescribeTest, ASelfReferentialTypeRegistersOnce) {
  TNode tree{1, {TNode{2, {}}, TNode{3, {}}}};
  FLogger.SetRootID(1);
  FLogger.Debug(tree);
  ASSERT_GE(FEntries.size(), 3u) << ::testing::PrintToString(FEntries);
  EXPECT_EQ(FEntries[1], "1.0 Value=[Value: 1]");
  const TRttiType* node = TypeInfoOf<TNode>();
  EXPECT_EQ(node->Name(), "TNode");
  ASSERT_EQ(node->GetFields().size(), 2u);
  // The Children field's element type is the same TNode entry, so meeting the type again created
  // no second registration.
  EXPECT_EQ(node->GetFields()[1]->MemberType()->ElementType(), node);
}

TEST_F(BoostDescribeTest, AnEnumerationWithGapsIsRefusedAheadAndLoggedByOrdinalOnUse) {
  // Before any registration an enum with gaps logs as its ordinal: Third gives "2".
  EXPECT_EQ(TValue(TGappy::Third).ToString(), "2");
  EXPECT_THROW(ReflectDescribed<TGappy>("TGappy"), EArgumentException);
  EXPECT_EQ(TValue(TShade::Dark).ToString(), "Dark");  // the first use registers it
  // A type already registered on first use keeps its name; the name passed here is ignored.
  EXPECT_EQ(ReflectDescribed<TShade>("Ignored")->Name(), "TShade");
  EXPECT_EQ(TypeInfoOf<TLabelled>()->Name(), "TLabelled");
  EXPECT_EQ(TValue(TLabelled::One).ToString(), "One");
}

TEST(BoostDescribedBraceFormat, ADescribedStructShowsMemberByMemberInAFormattedCall) {
  TQLXCustomLogger logger;
  std::vector<std::string> lines;
  logger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) { lines.push_back(AEntry.ValueOutput); };
  logger.Info("at {} shaded {}", TPoint{}, TShade::Light);
  // Brace formatting expands a described struct into "member: value" pairs and an enum value into
  // its name.
  EXPECT_EQ(lines, std::vector<std::string>{"[Value: at {X: 1, Y: 2, Shade: Dark} shaded Light]"});
}

}  // namespace
}  // namespace didu
