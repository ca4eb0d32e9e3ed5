/*
 * Tests TIniDocument on text alone, without files. A parse-serialise round trip must be stable.
 * Lookups must find the first section and key of a name after every edit, and large inputs must
 * give the same answers. FoldNameCase must fold Unicode case while keeping malformed bytes apart.
 * Serialize ends every line with CR LF.
 */
#include "rtl/IniDocument.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "rtl/CaseFolding.h"

namespace didu {
namespace {

using namespace std::string_literals;

// The second round is compared with the first, not with the raw input, because the first parse may
// normalise. From then on the text, the section order and each section's key-value list must not
// change.
TEST(IniDocument, SerialisedTextParsesToTheSameContent) {
  // The inputs cover stray CRs, empty and nested brackets, raw high bytes, embedded NULs, a lone
  // byte-order mark, and a quoted value with blanks.
  const std::string inputs[] = {
      "[A]\r\nx=1\r\r\n[\n]\n=\n==\n[[]]\n\xFF\xFE=\x80\n",
      "\0[A]\0\n\0x\0=\0\n"s,
      "\xEF\xBB\xBF",
      "[A\n[B]]\r\n;[C]\n x = \" y \" \n\r\r\r",
  };
  for (const std::string& input : inputs) {
    const TIniDocument first = TIniDocument::Parse(input);
    const TIniDocument second = TIniDocument::Parse(first.Serialize());
    EXPECT_EQ(second.Serialize(), first.Serialize());
    EXPECT_EQ(second.SectionNames(), first.SectionNames());
    for (const std::string& section : first.SectionNames())
      EXPECT_EQ(second.KeyValues(section), first.KeyValues(section));
  }
}

// The indexes behind the lookups follow every change: the first section and key of a name
// stay the ones found.
TEST(IniDocument, LookupsFindTheFirstOfDuplicatesAfterEveryChange) {
  // The top-level x=0, the comment and the lower-case duplicates [a] and [b] each give a lookup a
  // wrong candidate that it must skip.
  TIniDocument document = TIniDocument::Parse("x=0\n[A]\nx=1\n; note\n[B]\nx=2\n[a]\nx=3\ny=4\n[b]\n");
  EXPECT_TRUE(document.SetValue("a", "y", "5"));  // into "[A]", the first section of the name
  EXPECT_EQ(document.Value("A", "y"), "5");
  EXPECT_EQ(document.Value("B", "x"), "2");
  // "C" does not exist yet, so the section is appended at the end together with its key.
  EXPECT_TRUE(document.SetValue("C", "z", "6"));
  EXPECT_EQ(document.Value("c", "Z"), "6");
  // Only [A] loses its x, and y=5 must still be found there after the line above it is gone.
  EXPECT_TRUE(document.DeleteKey("A", "X"));
  EXPECT_EQ(document.Value("A", "x"), std::nullopt);
  EXPECT_EQ(document.Value("A", "y"), "5");
  EXPECT_TRUE(document.EraseSection("a"));
  EXPECT_FALSE(document.HasSection("A"));
  EXPECT_EQ(document.Value("b", "x"), "2");
  // [A] and [a] went away together with their keys and the comment. x=0 stays above every section,
  // and the new [C] comes last.
  EXPECT_EQ(document.Serialize(), "x=0\r\n[B]\r\nx=2\r\n[b]\r\n[C]\r\nz=6\r\n");
}

// Large sections and many sections are indexed rather than scanned; the index keeps the
// same answers.
TEST(IniDocument, IndexedSectionsAndKeysFindTheFirstOfDuplicates) {
  std::string text;
  // This builds 3000 small sections and a 500-key [Big] with a comment after each key, then adds
  // late duplicates (K7, a second s42, and [BIG] with k1) that lookups must ignore.
  for (int i = 0; i < 3000; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  text += "[Big]\n";
  for (int i = 0; i < 500; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n; between\n";
  text += "K7=duplicate\n[s42]\nk=duplicate\n[BIG]\nk1=duplicate\n";
  TIniDocument document = TIniDocument::Parse(text);
  EXPECT_EQ(document.Value("s42", "K"), "42");
  EXPECT_EQ(document.Value("S2999", "k"), "2999");
  EXPECT_EQ(document.Value("big", "K7"), "7");
  EXPECT_EQ(document.Value("Big", "k499"), "499");
  EXPECT_EQ(document.Value("Big", "k500"), std::nullopt);
  // The count is the 3000 numbered sections plus Big, s42 and BIG; duplicate names still count.
  EXPECT_EQ(document.SectionNames().size(), 3003u);

  EXPECT_TRUE(document.SetValue("BIG", "New", "n"));
  EXPECT_TRUE(document.DeleteKey("big", "k7"));
  EXPECT_EQ(document.Value("Big", "k7"), std::nullopt) << "every line of the key goes";
  EXPECT_EQ(document.Value("Big", "k8"), "8");
  EXPECT_EQ(document.Value("Big", "new"), "n");
  // New first went below [Big]'s last key, K7=duplicate. Deleting both k7 lines then leaves New
  // straight after k499's trailing comment.
  EXPECT_NE(document.Serialize().find("k499=499\r\n; between\r\nNew=n\r\n[s42]"), std::string::npos);
  EXPECT_TRUE(document.EraseSection("S42"));
  EXPECT_EQ(document.Value("S43", "k"), "43");
  EXPECT_FALSE(document.HasSection("s42")) << "both sections of the name are gone";
}

// Folding goes to upper case, and both spellings of the sharp s fold alike. Malformed bytes keep
// distinct values. A byte left without its sequence at the end is copied unchanged while the
// letter before it is still folded.
TEST(FoldNameCase, FoldsUnicodeCaseButKeepsMalformedBytesDistinct) {
  EXPECT_EQ(FoldNameCase("Managed.0.abc"), "MANAGED.0.ABC");
  EXPECT_EQ(FoldNameCase("straße"), FoldNameCase("STRAßE"));
  EXPECT_EQ(FoldNameCase("журнал"), "ЖУРНАЛ");
  EXPECT_NE(FoldNameCase("\xFF"), FoldNameCase("\xFE"));
  EXPECT_EQ(FoldNameCase("a\xC3"), "A\xC3");
}

}  // namespace
}  // namespace didu
