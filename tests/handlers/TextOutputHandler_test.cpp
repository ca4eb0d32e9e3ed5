/*
 * Tests the text output handler, which writes each log entry to a file as one line ending in CR
 * LF. The fixture points XDG_DOCUMENTS_DIR at a fresh scratch directory, so the parameterless
 * handler's default file lands there, and it names one file in that directory for the other tests.
 * The tests check how the handler is built, how it encodes text, Clear, an empty file name and a
 * failed create. They also cover concurrent writers, subclass overrides in both write modes, and
 * lookup and construction through the reflected class.
 */
#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

#include "support/SampleEntry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::SampleEntry;
using test_support::SampleLine;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

class TextOutputHandlerTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  // Must come after FDir: members are initialised in declaration order, and this one reads FDir's
  // path.
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
  std::string FName = FDir.File("out.log");
};

// The default name is the documents folder joined with the test executable's name plus .log. The
// default handler strips markup, so the b tags go but their text stays.
TEST_F(TextOutputHandlerTest, TheParameterlessHandlerWritesStrippedLinesToTheExecutablesLogInDocuments) {
  TQLXLoggerTextOutputHandler handler;
  const std::string expectedFile = FDir.File("didu_handlers_tests.log");
  EXPECT_EQ(handler.FileName(), expectedFile);
  EXPECT_TRUE(handler.StripHtml());
  handler.Log(SampleEntry("<b>bold</b> text"));
  // Every entry ends with CR LF whatever the platform's own line end is.
  EXPECT_EQ(ReadFileBytes(expectedFile), SampleLine("bold text") + "\r\n");
}

TEST_F(TextOutputHandlerTest, ANamedHandlerWritesExactlyThereAndKeepsMarkup) {
  TQLXLoggerTextOutputHandler handler(FName);
  EXPECT_EQ(handler.FileName(), FName);
  // Only the parameterless constructor turns stripping on, so a named handler writes markup
  // exactly as given.
  EXPECT_FALSE(handler.StripHtml());
  handler.Log(SampleEntry("<b>bold</b>"));
  EXPECT_EQ(ReadFileBytes(FName), SampleLine("<b>bold</b>") + "\r\n");
}

// The file is opened for appending: the earlier line stays first, and no byte order mark is put
// before the new text.
TEST_F(TextOutputHandlerTest, WritesWindows1252WithoutAByteOrderMarkAfterEarlierContent) {
  WriteFileBytes(FName, "earlier\r\n");
  TQLXLoggerTextOutputHandler handler(FName);
  // café €, then Greek capital omega and an emoji that the code page lacks.
  handler.Log(SampleEntry("caf\xC3\xA9 \xE2\x82\xAC"));
  // A character the code page cannot hold becomes one question mark. The emoji gives two marks
  // because marks are counted per UTF-16 unit, as the CodePage tests show.
  handler.Log(SampleEntry("\xCE\xA9 \xF0\x9F\x98\x80", TQLXLoggerLogLevel::Debug, 1));
  // é and € each become a single code-page byte.
  const std::string expected =
      "earlier\r\n"
      "[2024-05-06 07:08:09][Debug][Value: caf\xE9 \x80][Type: string]\r\n"
      "   [2024-05-06 07:08:09][Debug][Value: ? ??][Type: string]\r\n";
  EXPECT_EQ(ReadFileBytes(FName), expected);
}

TEST_F(TextOutputHandlerTest, ALineBreakInsideAValueStaysInTheLine) {
  TQLXLoggerTextOutputHandler handler(FName);
  // The CR LF inside the value is written unchanged, so this one entry spans what a reader
  // splitting on CR LF would take for two lines.
  handler.Log(SampleEntry("one\r\ntwo"));
  EXPECT_EQ(ReadFileBytes(FName), SampleLine("one\r\ntwo") + "\r\n");
}

TEST_F(TextOutputHandlerTest, ClearThenAnEntryLeavesOnlyThatEntry) {
  TQLXLoggerTextOutputHandler handler(FName);
  // Clearing must not throw even when the file does not exist yet.
  EXPECT_NO_THROW(handler.Clear());
  handler.Log(SampleEntry("before"));
  // Clear drops what was written so far, so the entry logged after it is the file's only content.
  handler.Clear();
  handler.Log(SampleEntry("after"));
  EXPECT_EQ(ReadFileBytes(FName), SampleLine("after") + "\r\n");
}

TEST_F(TextOutputHandlerTest, AnEmptyFileNameDropsEntriesSilently) {
  TQLXLoggerTextOutputHandler handler;
  // With an empty name, Log and Clear do nothing and raise nothing. The scratch directory stays
  // empty, which shows that not even the default file was made.
  handler.SetFileName("");
  EXPECT_NO_THROW(handler.Log(SampleEntry("dropped")));
  EXPECT_NO_THROW(handler.Clear());
  EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
}

TEST_F(TextOutputHandlerTest, AMissingFolderRaisesACreateErrorAndTheNextEntryTriesAgain) {
  const std::string folder = FDir.File("missing");
  const std::string name = folder + "/out.log";
  TQLXLoggerTextOutputHandler handler(name);
  // The first Log must raise EFCreateError, and its message must quote the path followed by the
  // system text for ENOENT.
  try {
    handler.Log(SampleEntry("lost"));
    FAIL() << "the entry was dropped silently";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". " + SysErrorMessage(ENOENT));
  }
  // Creating the folder between the two calls shows that the handler tries to open the file again
  // on each entry instead of giving up after a failure.
  std::filesystem::create_directory(folder);
  handler.Log(SampleEntry("kept"));
  EXPECT_EQ(ReadFileBytes(name), SampleLine("kept") + "\r\n");
}

// Four threads each write 10000 numbered entries through one shared handler.
TEST_F(TextOutputHandlerTest, FourThreadsThroughOneHandlerLoseAndInterleaveNothing) {
  constexpr int Threads = 4, EntriesPerThread = 10000;
  TQLXLoggerTextOutputHandler handler(FName);
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t) {
    writers.emplace_back([&handler, t] {
      for (int i = 0; i < EntriesPerThread; ++i)
        handler.Log(SampleEntry("thread " + std::to_string(t) + " entry " + std::to_string(i)));
    });
  }
  for (std::thread& writer : writers) writer.join();

  // Each thread's entries must appear whole, exactly once and in the order it wrote them.
  const std::string content = ReadFileBytes(FName);
  std::vector<int> nextEntry(Threads, 0);
  size_t lines = 0;
  // Lines are split on CR LF. The loop stops only when start reaches the end, so a trailing
  // fragment with no CR LF fails the assertion.
  for (size_t start = 0; start < content.size(); ++lines) {
    const size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line at byte " << start;
    const std::string line = content.substr(start, end - start);
    start = end + 2;
    bool matched = false;
    // A line may match only the next expected entry of some thread. A torn, duplicated, missing or
    // reordered entry therefore leaves some line that matches none.
    for (int t = 0; t < Threads && !matched; ++t) {
      const int i = nextEntry[t];
      if (i < EntriesPerThread && line == SampleLine("thread " + std::to_string(t) + " entry " + std::to_string(i))) {
        ++nextEntry[t];
        matched = true;
      }
    }
    ASSERT_TRUE(matched) << "line " << lines << " is not the next entry of any thread: " << line;
  }
  // The total must also be exact: 4 × 10000 = 40000 lines.
  EXPECT_EQ(lines, static_cast<size_t>(Threads * EntriesPerThread));
}

// A subclass that makes its own text, or strips its own way, is honoured whether entries
// are written one at a time or in the batches of asynchronous writing.
class TOwnTextHandler : public TQLXLoggerTextOutputHandler {
 public:
  using TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler;

 protected:
  // Prefixes the base class's text, so the written file shows that this override ran.
  std::string GetOutputText(const TQLXLoggerOutputInformation& AEntry) override {
    return "own " + TQLXLoggerTextOutputHandler::GetOutputText(AEntry);
  }
};

class TOwnStrippingHandler : public TQLXLoggerTextOutputHandler {
 public:
  using TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler;

 protected:
  // Marks its input, so the expected file shows that this override produced the written line.
  std::string DoStripHtml(std::string_view AValue) const override { return "stripped:" + std::string(AValue); }
};

TEST_F(TextOutputHandlerTest, ASubclassesOwnTextIsWrittenAlsoInBatches) {
  // Both modes run in one test. Each pass removes its files at the end, so the next pass starts
  // without them.
  for (const bool asynchronous : {false, true}) {
    SCOPED_TRACE(asynchronous ? "asynchronous" : "synchronous");
    const std::string ownText = FDir.File("own-text.log");
    const std::string ownStripping = FDir.File("own-stripping.log");
    {
      // Deleted, each is written while it is whole, although its own destructor does not
      // wait for the queue.
      const auto textHandler = std::make_unique<TOwnTextHandler>(ownText);
      const auto strippingHandler = std::make_unique<TOwnStrippingHandler>(ownStripping);
      for (TQLXLoggerTextOutputHandler* handler :
           std::initializer_list<TQLXLoggerTextOutputHandler*>{textHandler.get(), strippingHandler.get()}) {
        // The mode is set before the first Log, so both entries take the same path.
        handler->SetAsynchronous(asynchronous);
        handler->Log(SampleEntry("a"));
        handler->Log(SampleEntry("b"));
      }
    }
    // The files are read only after the block has destroyed both handlers, so in asynchronous mode
    // every queued entry must be on disk by then.
    EXPECT_EQ(ReadFileBytes(ownText), "own " + SampleLine("a") + "\r\nown " + SampleLine("b") + "\r\n");
    EXPECT_EQ(ReadFileBytes(ownStripping), "stripped:" + SampleLine("a") + "\r\nstripped:" + SampleLine("b") + "\r\n");
    std::filesystem::remove(ownText);
    std::filesystem::remove(ownStripping);
  }
}

// Lookup by name ignores case. The base handler class is not found by name, although the text
// handler's type still inherits from it.
TEST(TextOutputHandlerClass, IsFoundByNameWithoutRegardToCase) {
  EXPECT_EQ(GetClass("tqlxloggertextoutputhandler"), TypeInfoOf<TQLXLoggerTextOutputHandler>());
  EXPECT_EQ(GetClass("TQLXLoggerTextOutputHandler"), TypeInfoOf<TQLXLoggerTextOutputHandler>());
  EXPECT_EQ(GetClass("TQLXLoggerCustomFileOutputHandler"), nullptr);
  EXPECT_TRUE(TypeInfoOf<TQLXLoggerTextOutputHandler>()->InheritsFrom(TypeInfoOf<TQLXLoggerCustomFileOutputHandler>()));
}

// The first constructor taking as many arguments as given, own constructors first.
std::unique_ptr<TObject> BuildThroughClass(TClass AClass, const std::vector<TValue>& AArguments) {
  // Takes the first constructor whose parameter count equals the number of arguments and returns
  // null when none matches; the last check below relies on that null.
  for (const TRttiConstructor* constructor : AClass->GetConstructors())
    if (constructor->ParameterCount() == AArguments.size()) return constructor->Invoke(AArguments);
  return nullptr;
}

TEST(TextOutputHandlerClass, ItsConstructorsAreCallableWithNoneOrOneStringArgument) {
  TScratchDir dir;
  TScopedEnv documents("XDG_DOCUMENTS_DIR", dir.Path().string());
  const TClass textClass = TypeInfoOf<TQLXLoggerTextOutputHandler>();

  // With no arguments this must behave like the parameterless handler in the fixture tests:
  // default file in documents and stripping on.
  const std::unique_ptr<TObject> byDefault = BuildThroughClass(textClass, {});
  const auto* defaulted = dynamic_cast<const TQLXLoggerTextOutputHandler*>(byDefault.get());
  ASSERT_NE(defaulted, nullptr);
  EXPECT_EQ(defaulted->FileName(), dir.File("didu_handlers_tests.log"));
  EXPECT_TRUE(defaulted->StripHtml());

  const std::unique_ptr<TObject> byName = BuildThroughClass(textClass, {TValue(std::string("/var/tmp/x.log"))});
  const auto* named = dynamic_cast<const TQLXLoggerTextOutputHandler*>(byName.get());
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->FileName(), "/var/tmp/x.log");
  EXPECT_FALSE(named->StripHtml());

  // No constructor takes two arguments, so nothing is built.
  EXPECT_EQ(BuildThroughClass(textClass, {TValue(std::string("a")), TValue(std::string("b"))}), nullptr);
}

}  // namespace
}  // namespace didu
