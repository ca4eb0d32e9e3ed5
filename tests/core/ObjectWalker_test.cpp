/*
 * Checks that logging a reflected object gives one entry for the object and one for each published
 * member, and that logging an array gives one entry for itself and one for each element. A child's
 * ID is its parent's ID, a dot and its index, and each level is indented one deeper. DIDU_REFLECT
 * registers both TPersistent classes, so their fields and getters become members. Font leads into
 * a nested object, and Self returns the panel itself.
 */
#include <gtest/gtest.h>

#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;

class TFontInfo : public TPersistent {
 public:
  int32_t Size = 9;
};

class TPanelInfo : public TPersistent {
 public:
  int32_t Width = 640;
  int32_t Height = 480;
  TFontInfo* Font() const { return const_cast<TFontInfo*>(&FFont); }
  TPanelInfo* Self() const { return const_cast<TPanelInfo*>(this); }

 private:
  TFontInfo FFont;
};

DIDU_REFLECT(ObjectWalkerTypes) {
  ReflectClass<TFontInfo, TPersistent>("TFontInfo").Published("Size", &TFontInfo::Size);
  ReflectClass<TPanelInfo, TPersistent>("TPanelInfo")
      .Published("Width", &TPanelInfo::Width)
      .Published("Height", &TPanelInfo::Height)
      .Published("Font", &TPanelInfo::Font)
      .Published("Self", &TPanelInfo::Self);
}

TEST_F(LoggerTest, AnObjectIsLoggedMemberByMemberWithHierarchicalIds) {
  FLogger.SetRootID(5);
  TPanelInfo panel;
  FLogger.Debug(panel);
  struct TExpected {
    std::string ID;
    int32_t Indent;
    std::string Name;
  };
  // The root entry has no name, and Font's member Size sits under index 2, so its ID is 5.2.0 at
  // indent 2.
  const TExpected expected[] = {
      {"5", 0, ""}, {"5.0", 1, "Width"}, {"5.1", 1, "Height"}, {"5.2", 1, "Font"}, {"5.2.0", 2, "Size"}};
  ASSERT_EQ(FEntries.size(), std::size(expected));
  for (size_t i = 0; i < FEntries.size(); ++i) {
    EXPECT_EQ(FEntries[i].ID, expected[i].ID);
    EXPECT_EQ(FEntries[i].Indent, expected[i].Indent);
    EXPECT_EQ(FEntries[i].ValueNames.at(0), expected[i].Name);
  }
  // The Self property leads back to a class being walked: no entry, but its index is used.
  EXPECT_EQ(FLogger.RootID(), 6);
  // Every indent the walk added is undone by the time Debug returns.
  EXPECT_EQ(FLogger.IndentDepth(), 0);
}

TEST_F(LoggerTest, AnArraysElementsFollowItsOwnEntry) {
  FLogger.SetRootID(2);
  FLogger.Debug(std::vector<int32_t>{7, 8, 9});
  ASSERT_EQ(FEntries.size(), 4u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: (array)]");
  // Elements are numbered from 0 under root 2, so the third element, 9, gets the ID 2.2.
  EXPECT_EQ(FEntries[3].ID, "2.2");
  EXPECT_EQ(FEntries[3].ValueOutput, "[Value: 9]");
  FEntries.clear();
  FLogger.Debug(std::vector<int32_t>{7, 8}, {"Something"});
  EXPECT_EQ(FEntries.size(), 1u) << "a name list without the empty name filters every element";
}

}  // namespace
}  // namespace didu
