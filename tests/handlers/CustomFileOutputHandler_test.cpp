/*
 * Tests the abstract file handler through small subclasses that supply each entry's text and,
 * optionally, another extension or output file. The fixture points XDG_DOCUMENTS_DIR at a scratch
 * folder, so a handler built without a name gets a default path inside it. Tests check how the
 * default name takes its extension, that entries are appended in the ANSI code page, that an entry
 * logged while another is being built lands whole before it, what Clear deletes and when it stays
 * silent, the error raised when deletion fails, and the published FileName property.
 */
#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/handlers/CustomFileOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

#include "support/SampleEntry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::SampleEntry;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

// The smallest concrete file handler: the value piece and a line feed per entry.
class TValueFileHandler : public TQLXLoggerCustomFileOutputHandler {
 public:
  using TQLXLoggerCustomFileOutputHandler::TQLXLoggerCustomFileOutputHandler;

 protected:
  // The only required override: the handler writes exactly what this returns, so a line is the
  // value piece plus a line feed.
  std::string GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) override {
    return AOutputInformation.ValueOutput + "\n";
  }
};

class THtmlFileHandler : public TValueFileHandler {
 public:
  using TValueFileHandler::TValueFileHandler;

 protected:
  // Changes only the extension of the default name; an explicit name is kept as given.
  std::string GetOutputExtension() const override { return ".html"; }
};

// Writes beside its configured name, in a ".1" file.
class TRotatedFileHandler : public TValueFileHandler {
 public:
  using TValueFileHandler::TValueFileHandler;

 protected:
  // Both writing and Clear use this path, not FileName, so app.log itself is left alone.
  std::string GetOutputFile() const override { return FileName() + ".1"; }
};

class CustomFileOutputHandlerTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
  // Default file name without extension; handlers append the one their class reports.
  std::string FDefaultName = FDir.File("didu_handlers_tests");
};

TEST_F(CustomFileOutputHandlerTest, TheDefaultNameEndsInTheExtensionOfTheClassActuallyBuilt) {
  TValueFileHandler plain;
  THtmlFileHandler html;
  EXPECT_EQ(plain.FileName(), FDefaultName + ".log");
  // The extension comes from the override of the class built, .html here, not the base .log.
  EXPECT_EQ(html.FileName(), FDefaultName + ".html");
  EXPECT_FALSE(html.StripHtml());

  html.Log(SampleEntry("first"));
  EXPECT_EQ(ReadFileBytes(FDefaultName + ".html"), "[Value: first]\n");
}

TEST_F(CustomFileOutputHandlerTest, ANameGivenToTheConstructorOrSetBeforeFirstUseIsKept) {
  THtmlFileHandler named("relative/out.txt");
  EXPECT_EQ(named.FileName(), "relative/out.txt");
  EXPECT_FALSE(named.StripHtml());

  THtmlFileHandler renamed;
  renamed.SetFileName(FDir.File("chosen.txt"));
  EXPECT_EQ(renamed.FileName(), FDir.File("chosen.txt"));
}

TEST_F(CustomFileOutputHandlerTest, AppendsEachEntryInTheAnsiCodePage) {
  const std::string name = FDir.File("out.txt");
  WriteFileBytes(name, "earlier\n");
  TValueFileHandler handler(name);
  handler.Log(SampleEntry("caf\xC3\xA9 \xE2\x82\xAC"));  // café €
  handler.Log(SampleEntry("\xCE\xA9"));                  // Ω, missing from the code page
  // The existing line stays first, so the file is appended to, not truncated; each character
  // becomes one code-page byte, and Ω, having none, becomes ?.
  EXPECT_EQ(ReadFileBytes(name), "earlier\n[Value: caf\xE9 \x80]\n[Value: ?]\n");
}

// Writes a note into its own file, through Log, while it builds the text of its first entry.
class TNotingFileHandler : public TValueFileHandler {
 public:
  using TValueFileHandler::TValueFileHandler;

 protected:
  std::string GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) override {
    if (!FNoted) {
      FNoted = true;
      // Log re-enters the same handler before the outer entry's text exists, so the note must be
      // written first.
      Log(SampleEntry("note"));
    }
    return TValueFileHandler::GetOutputText(AOutputInformation);
  }

 private:
  bool FNoted = false;
};

TEST_F(CustomFileOutputHandlerTest, AnEntryWrittenWhileAnotherIsBuiltKeepsBothWhole) {
  const std::string name = FDir.File("out.txt");
  TNotingFileHandler handler(name);
  handler.Log(SampleEntry(std::string(300, 'a')));
  handler.Log(SampleEntry("b"));
  // The note comes first and the 300-character entry follows intact, neither interleaved with the
  // other.
  EXPECT_EQ(ReadFileBytes(name), "[Value: note]\n[Value: " + std::string(300, 'a') + "]\n[Value: b]\n");
}

TEST_F(CustomFileOutputHandlerTest, WritingAndClearingActOnTheOutputFileASubclassChooses) {
  const std::string name = FDir.File("app.log");
  TRotatedFileHandler handler(name);
  handler.Log(SampleEntry("x"));
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(ReadFileBytes(name + ".1"), "[Value: x]\n");
  WriteFileBytes(name, "not ours");
  // Clear removes only the .1 file; the file at FileName keeps its unrelated contents.
  handler.Clear();
  EXPECT_FALSE(std::filesystem::exists(name + ".1"));
  EXPECT_EQ(ReadFileBytes(name), "not ours");
}

TEST_F(CustomFileOutputHandlerTest, ClearDeletesTheFileAndAMissingFileIsNoError) {
  const std::string name = FDir.File("out.txt");
  TValueFileHandler handler(name);
  EXPECT_NO_THROW(handler.Clear());
  handler.Log(SampleEntry("gone"));
  handler.Clear();
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_NO_THROW(handler.Clear());
}

TEST_F(CustomFileOutputHandlerTest, ClearFollowsASymbolicLinkToDecideWhetherTheFileExists) {
  const std::string link = FDir.File("link.log");
  std::filesystem::create_symlink(FDir.File("missing-target.log"), link);
  TValueFileHandler handler(link);
  // Clear decides existence through the link's target; with the target missing it deletes nothing,
  // and a folder is likewise left standing.
  EXPECT_NO_THROW(handler.Clear());
  EXPECT_TRUE(std::filesystem::is_symlink(link));  // a dangling link names no file

  std::filesystem::create_directory(FDir.File("folder"));
  TValueFileHandler onFolder(FDir.File("folder"));
  EXPECT_NO_THROW(onFolder.Clear());
  EXPECT_TRUE(std::filesystem::is_directory(FDir.File("folder")));
}

TEST_F(CustomFileOutputHandlerTest, AFileThatCannotBeDeletedRaisesTheSystemsReason) {
  // Not even root may remove an entry of /proc, so this holds for every user.
  const std::string undeletable = "/proc/self/status";
  if (!std::filesystem::exists(undeletable)) GTEST_SKIP() << "no /proc";
  TValueFileHandler handler(undeletable);
  try {
    handler.Clear();
    FAIL() << "Clear passed silently";
  } catch (const EOSError& e) {
    // The message is the fixed prefix with the errno value, then CR LF and the system's text for
    // that code.
    EXPECT_EQ(e.Message(), "System Error.  Code: " + std::to_string(EPERM) + ".\r\n" + SysErrorMessage(EPERM));
  }
}

TEST_F(CustomFileOutputHandlerTest, PublishesFileNameButIsNeitherRegisteredNorConstructible) {
  const TRttiType* type = TypeInfoOf<TQLXLoggerCustomFileOutputHandler>();
  ASSERT_EQ(type->GetDeclaredProperties().size(), 1u);
  const TRttiProperty* fileName = type->GetDeclaredProperties().front().get();
  EXPECT_EQ(fileName->Name(), "FileName");
  EXPECT_EQ(fileName->Visibility(), TMemberVisibility::mvPublished);

  TValueFileHandler handler("a.log");
  EXPECT_EQ(fileName->GetValue(&handler).AsType<std::string>(), "a.log");
  fileName->SetValue(&handler, TValue(std::string("b.log")));
  EXPECT_EQ(handler.FileName(), "b.log");

  EXPECT_TRUE(type->InheritsFrom(TypeInfoOf<TQLXLoggerBaseOutputHandler>()));
  EXPECT_EQ(GetClass("TQLXLoggerCustomFileOutputHandler"), nullptr);
  for (const TRttiConstructor* constructor : type->GetConstructors())
    EXPECT_NE(constructor->DeclaringType(), type) << "an abstract class cannot be built";
}

}  // namespace
}  // namespace didu
