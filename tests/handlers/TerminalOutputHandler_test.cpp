/*
 * Tests the terminal output handler by logging single entries and comparing the exact bytes that
 * arrive. One path swaps a standard descriptor for a pipe within this process. The other forks a
 * child whose standard output and error are the raw slave side of a pseudo-terminal, so the
 * handler sees a real terminal. The tests cover default settings, how colour mode, NO_COLOR and
 * TERM choose colour, how controls and malformed UTF-8 are shown on a terminal but left alone in a
 * pipe, stream choice, error reporting on closed or readerless streams, and settings round trips
 * through an INI file, the registry and a component stream.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/handlers/TerminalOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "rtl/DebugOutput.h"
#include "rtl/IniFiles.h"
#include "support/ChildWithDefaultSigPipe.h"
#include "support/SampleEntry.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::SampleEntry;
using test_support::SampleLine;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

using TMode = TQLXLoggerTerminalColorMode;
using TConfigure = std::function<void(TQLXLoggerTerminalOutputHandler&)>;

// The coloured cases expect this prefix before the line text and kReset after it, ahead of the
// final line feed.
const std::string kOrange = "\x1b[38;2;255;165;0m";
const std::string kReset = "\x1b[0m";

// Gives a sample entry warning output parameters; every coloured expectation below pairs such an
// entry with kOrange.
TQLXLoggerOutputInformation WarningEntry(std::string AValueText) {
  TQLXLoggerOutputInformation entry = SampleEntry(std::move(AValueText));
  entry.OutputParameters = TQLXLoggerOutputParameters::Warning();
  return entry;
}

// Reads everything ADescriptor delivers until AExpectedLines line ends have come, the
// writer has gone, or nothing arrives for ten seconds.
std::string ReadLines(int ADescriptor, size_t AExpectedLines) {
  // Counts every line feed in text on each pass, because one read may bring several lines or only
  // part of one.
  std::string text;
  // Polls with a 10000 ms timeout, so a writer that never finishes costs at most ten seconds per
  // silent wait rather than hanging the test.
  pollfd ready{ADescriptor, POLLIN, 0};
  char buffer[4096];
  while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < AExpectedLines &&
         ::poll(&ready, 1, 10000) > 0) {
    const ssize_t count = ::read(ADescriptor, buffer, sizeof buffer);
    // Zero means every write end is closed; a read error also ends the loop with whatever was
    // gathered.
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

// Runs AWrite with ADescriptor redirected into a pipe and answers what reached the pipe.
std::string CapturePipe(int ADescriptor, const std::function<void()>& AWrite) {
  // Nothing drains the pipe while AWrite runs, so AWrite's output must fit in the pipe buffer or
  // the write blocks.
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  // Keeps the original descriptor so it can be put back after AWrite.
  const int saved = ::dup(ADescriptor);
  ::dup2(ends[1], ADescriptor);
  ::close(ends[1]);
  // ADescriptor is now the only write end. Restoring it afterwards closes that copy, so ReadLines
  // sees end of file instead of waiting out the timeout.
  AWrite();
  ::dup2(saved, ADescriptor);
  ::close(saved);
  // SIZE_MAX lines means read until end of file.
  std::string text = ReadLines(ends[0], SIZE_MAX);
  ::close(ends[0]);
  return text;
}

// Captures whichever stream the handler uses after AConfigure has run, so a configuration that
// switches to standard output is followed.
std::string LogThroughPipe(const TConfigure& AConfigure, const TQLXLoggerOutputInformation& AEntry) {
  TQLXLoggerTerminalOutputHandler handler;
  AConfigure(handler);
  // Reads the handler's UseStandardOutput setting after configuration to pick the descriptor.
  const int descriptor = handler.UseStandardOutput() ? STDOUT_FILENO : STDERR_FILENO;
  return CapturePipe(descriptor, [&] { handler.Log(AEntry); });
}

// A child process whose standard error (and standard output) is the slave side of a
// pseudo-terminal logs AEntry through a handler configured by AConfigure, with NO_COLOR
// as given and TERM unset (AConfigure may set it); this process reads the line (ALineEnds
// line feeds) from the master side. The slave is raw, so the terminal driver passes the
// bytes as written.
std::string LogThroughTerminal(const TConfigure& AConfigure, const TQLXLoggerOutputInformation& AEntry,
                               const std::optional<std::string>& ANoColor = std::nullopt, size_t ALineEnds = 1) {
  // Any failure yields a string that matches no expected line, so the case fails instead of
  // crashing.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
  // Opened before the fork, so the child inherits the slave and the parent can close its own copy.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  // Raw mode is set before the fork, so the child's very first write already bypasses output
  // processing.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  // The parent holds the write end. The child blocks on the read end until the parent closes it
  // after reading.
  int release[2];
  EXPECT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::unsetenv("TERM");
    // Setting NO_COLOR before the handler is built and configured means it is in place whenever
    // the handler consults it.
    if (ANoColor)
      ::setenv("NO_COLOR", ANoColor->c_str(), 1);
    else
      ::unsetenv("NO_COLOR");
    TQLXLoggerTerminalOutputHandler handler;
    AConfigure(handler);
    handler.Log(AEntry);
    // Stays until the line has been read: a pseudo-terminal may drop what its last
    // writer left unread.
    char done;
    ::close(release[1]);
    // Retries on error, such as an interrupted read. It ends with 0 once the parent closes its
    // end; this works only because the child closed its own copy of the write end first.
    while (::read(release[0], &done, 1) < 0) {
    }
    ::_exit(0);
  }
  ::close(slave);
  ::close(release[0]);
  // The parent closed its slave copy first, so the child's descriptors are the slave's only users
  // while the parent reads.
  std::string text = ReadLines(master, ALineEnds);
  ::close(release[1]);
  // A child that dies from a signal, or exits with a non-zero code, fails the check at the end.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return text;
}

// Leaves the handler exactly as constructed.
void Defaults(TQLXLoggerTerminalOutputHandler&) {}
TConfigure WithMode(TMode AMode) {
  return [AMode](TQLXLoggerTerminalOutputHandler& AHandler) { AHandler.SetColorMode(AMode); };
}
// For LogThroughTerminal's child only: TERM stays set in that process alone.
TConfigure WithDumbTerminal(TMode AMode) {
  // The variable is set inside the configuration so it exists only in the forked child's
  // environment.
  return [AMode](TQLXLoggerTerminalOutputHandler& AHandler) {
    ::setenv("TERM", "dumb", 1);
    AHandler.SetColorMode(AMode);
  };
}

// Checks the constructor's defaults that the remaining tests rely on: standard error, automatic
// colour, HTML stripping, active.
TEST(TerminalOutputHandlerTest, StartsOnStandardErrorWithAutomaticColourAndStrippedHtml) {
  TQLXLoggerTerminalOutputHandler handler;
  EXPECT_FALSE(handler.UseStandardOutput());
  EXPECT_EQ(handler.ColorMode(), TMode::tcmAuto);
  EXPECT_TRUE(handler.StripHtml());
  EXPECT_TRUE(handler.Active());
}

// One row of the terminal table. A NoColor of nullopt leaves NO_COLOR unset in the child; an empty
// string sets it empty.
struct TTerminalCase {
  const char* Name;
  TConfigure Configure;
  std::optional<std::string> NoColor;
  TQLXLoggerOutputInformation Entry;
  std::string Expected;
};

// Each row runs in its own child, so environment changes made by one row cannot leak into the
// next.
TEST(TerminalOutputHandlerTest, ColoursATerminalByTheEntrysColourUnlessTold) {
  TQLXLoggerOutputInformation info = SampleEntry("plain");
  info.OutputParameters = TQLXLoggerOutputParameters::Info();
  const TConfigure toStandardOutput = [](TQLXLoggerTerminalOutputHandler& AHandler) {
    AHandler.SetUseStandardOutput(true);
  };
  const TConfigure ignoringParameters = [](TQLXLoggerTerminalOutputHandler& AHandler) {
    AHandler.SetApplyOutputParameters(false);
  };
  // Standard error is no terminal for the first entry, standard output is one for the next.
  const TConfigure switchingStreams = [](TQLXLoggerTerminalOutputHandler& AHandler) {
    // Standard error becomes /dev/null, which is not a terminal, and an entry is logged there. The
    // handler then switches to standard output, which is still the pseudo-terminal. The row
    // expects colour, so the terminal check must follow the stream now in use.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    AHandler.Log(WarningEntry("unseen"));
    AHandler.SetUseStandardOutput(true);
  };
  // Expected output for a warning entry shown in colour; plain is the same line without the
  // escapes.
  const std::string coloured = kOrange + SampleLine("x") + kReset + "\n";
  const std::string plain = SampleLine("x") + "\n";
  const TTerminalCase cases[] = {
      {"automatic", Defaults, std::nullopt, WarningEntry("x"), coloured},
      {"automatic on standard output", toStandardOutput, std::nullopt, WarningEntry("x"), coloured},
      {"NO_COLOR set", Defaults, "1", WarningEntry("x"), plain},
      {"NO_COLOR empty counts as unset", Defaults, "", WarningEntry("x"), coloured},
      {"never", WithMode(TMode::tcmNever), std::nullopt, WarningEntry("x"), plain},
      {"always despite NO_COLOR", WithMode(TMode::tcmAlways), "1", WarningEntry("x"), coloured},
      {"an entry without colour", Defaults, std::nullopt, info, SampleLine("plain") + "\n"},
      {"ApplyOutputParameters off", ignoringParameters, std::nullopt, WarningEntry("x"), plain},
      {"switching to a terminal after an entry", switchingStreams, std::nullopt, WarningEntry("x"), coloured},
      {"HTML stripped", Defaults, std::nullopt, WarningEntry("<b>x</b>"), coloured},
      {"TERM=dumb", WithDumbTerminal(TMode::tcmAuto), std::nullopt, WarningEntry("x"), plain},
      {"always despite TERM=dumb", WithDumbTerminal(TMode::tcmAlways), std::nullopt, WarningEntry("x"), coloured},
  };
  // SCOPED_TRACE puts the row's name on any failure reported inside the loop.
  for (const TTerminalCase& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(LogThroughTerminal(test.Configure, test.Entry, test.NoColor), test.Expected);
  }
}

// On a terminal, ESC is shown as ^[, a lone CR as ^M, BEL as ^G and DEL as ^?, while tab, LF and
// CR LF are written as they are.
TEST(TerminalOutputHandlerTest, ShowsControlCharactersOnATerminalInsteadOfObeyingThem) {
  // Clear screen, a lone carriage return, bell and delete; a tab, a line feed and a CR LF
  // pair stay as they are; UTF-8 passes unchanged.
  const std::string value = "a\x1b[2J\rb\a\x7f\tc\nd\r\ncaf\xC3\xA9\r";
  // Three line ends: the two LFs inside the value plus the handler's final one.
  EXPECT_EQ(LogThroughTerminal(WithMode(TMode::tcmNever), SampleEntry(value), std::nullopt, 3),
            SampleLine("a^[[2J^Mb^G^?\tc\nd\r\ncaf\xC3\xA9^M") + "\n");
}

// What terminals take for controls beyond the 7-bit ones: C1 controls in UTF-8, bytes of
// ill-formed UTF-8 (0x9B alone is CSI to a terminal in 8-bit mode, an overlong form is
// ESC to a lenient decoder), the bidirectional overrides and isolates. Each is shown as
// text; the characters around them pass unchanged.
TEST(TerminalOutputHandlerTest, ShowsEightBitControlsBadBytesAndBidirectionalControlsOnATerminal) {
  // Value is the logged text; Shown is what the terminal should receive in its place, inside the
  // sample line.
  struct TCase {
    const char* Name;
    std::string Value;
    std::string Shown;
  };
  // Adjacent literals keep a hexadecimal escape from taking the next character in.
  const TCase cases[] = {
      {"CSI U+009B",
       "a\xC2\x9B"
       "2Jb",
       "a\\u009B2Jb"},
      {"OSC U+009D ended by ST U+009C",
       "\xC2\x9D"
       "0;title\xC2\x9C"
       "x",
       "\\u009D0;title\\u009Cx"},
      {"first and last C1 control", "\xC2\x80\xC2\x9F", "\\u0080\\u009F"},
      {"a raw 0x9B byte",
       "a\x9B"
       "2J",
       "a\\x9B2J"},
      {"a raw 0x9D byte",
       "\x9D"
       "0;t\x9C",
       "\\x9D0;t\\x9C"},
      {"bytes no UTF-8 has", "\xFF\xFE", "\\xFF\\xFE"},
      {"overlong ESC, 3 bytes", "\xE0\x80\x9B", "\\xE0\\x80\\x9B"},
      {"overlong DEL, 2 bytes", "\xC1\xBF", "\\xC1\\xBF"},
      {"a sequence cut off at the end", "caf\xC3", "caf\\xC3"},
      {"a sequence cut off by ASCII",
       "\xE2\x80"
       "x",
       "\\xE2\\x80x"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"RIGHT-TO-LEFT OVERRIDE U+202E",
       "abc\xE2\x80\xAE"
       "fed",
       "abc\\u202Efed"},
      {"embeddings and overrides U+202A..U+202D", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
       "\\u202A\\u202B\\u202C\\u202D"},
      {"isolates U+2066..U+2069", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
      {"7-bit and 8-bit together",
       "\x1b[31m\xC2\x9B"
       "0m\r",
       "^[[31m\\u009B0m^M"},
      // Their neighbours are text: NBSP, U+202F, U+2065, U+206A, the replacement character,
      // accented and astral letters, a tab, a CR LF pair.
      {"neighbours pass",
       "\xC2\xA0\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xEF\xBF\xBD"
       "caf\xC3\xA9\xF0\x9F\x98\x80\tx\r\ny",
       "\xC2\xA0\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xEF\xBF\xBD"
       "caf\xC3\xA9\xF0\x9F\x98\x80\tx\r\ny"},
  };
  // Mode never keeps colour escapes out, so the only rewriting left to check is the display of
  // controls and bad bytes.
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // One line end for the handler's own line feed plus one per LF in the value. For example,
    // "neighbours pass" has one LF, so ReadLines waits for 2.
    const size_t lineEnds = 1 + static_cast<size_t>(std::count(test.Value.begin(), test.Value.end(), '\n'));
    EXPECT_EQ(LogThroughTerminal(WithMode(TMode::tcmNever), SampleEntry(test.Value), std::nullopt, lineEnds),
              SampleLine(test.Shown) + "\n");
  }
}

TEST(TerminalOutputHandlerTest, WritesPlainUnalteredLinesIntoAPipeUnlessColourIsForced) {
  const std::string value = "caf\xC3\xA9 \x1b[1m<i>x</i>";
  {
    // With NO_COLOR unset and automatic mode, a pipe gets no colour. The value's own ESC[1m passes
    // unaltered, while the HTML tags are still removed.
    TScopedEnv noColor("NO_COLOR", std::nullopt);
    EXPECT_EQ(LogThroughPipe(Defaults, WarningEntry(value)), SampleLine("caf\xC3\xA9 \x1b[1mx") + "\n");
  }
  {
    // Only a terminal is shown what it would obey as text.
    TScopedEnv noColor("NO_COLOR", "1");
    // C1 controls, a raw 0x9B byte and an override character all reach a pipe unchanged.
    const std::string eightBit =
        "\xC2\x9B"
        "2J\x9B\xE2\x80\xAE";
    EXPECT_EQ(LogThroughPipe(Defaults, WarningEntry(eightBit)), SampleLine(eightBit) + "\n");
  }
  // Stays set to the end of the test, so the next two checks show that tcmAlways overrides
  // NO_COLOR.
  TScopedEnv noColor("NO_COLOR", "1");
  EXPECT_EQ(LogThroughPipe(WithMode(TMode::tcmAlways), WarningEntry("x")), kOrange + SampleLine("x") + kReset + "\n");
  TQLXLoggerOutputInformation debug = SampleEntry("x");
  debug.OutputParameters = TQLXLoggerOutputParameters::Debug();  // sea green, $FF2E8B57
  EXPECT_EQ(LogThroughPipe(WithMode(TMode::tcmAlways), debug),
            "\x1b[38;2;46;139;87m" + SampleLine("x") + kReset + "\n");
}

// The two captures are nested, so a line on the wrong stream would show up in the other capture.
TEST(TerminalOutputHandlerTest, WritesToTheChosenStreamOnlyInOrder) {
  TQLXLoggerTerminalOutputHandler handler;
  handler.SetUseStandardOutput(true);
  std::string standardOutput;
  const std::string standardError = CapturePipe(STDERR_FILENO, [&] {
    standardOutput = CapturePipe(STDOUT_FILENO, [&] {
      handler.Log(SampleEntry("first"));
      // The expected text for this entry comes from the library's concatenation routine rather
      // than SampleLine.
      handler.Log(SampleEntry("second", TQLXLoggerLogLevel::Debug, 1));
    });
  });
  EXPECT_EQ(standardError, "");
  EXPECT_EQ(standardOutput, SampleLine("first") + "\n" +
                                TQLXLoggerUtils::GetConcatenatedLogMessage(
                                    SampleEntry("second", TQLXLoggerLogLevel::Debug, 1), true, u'\0') +
                                "\n");
}

TEST(TerminalOutputHandlerTest, AClosedStreamIsReportedAndTheNextEntryWritesAgain) {
  TQLXLoggerTerminalOutputHandler handler;
  const std::string text = CapturePipe(STDERR_FILENO, [&] {
    // Keeps a duplicate of the pipe so descriptor 2 can be restored after it has been closed.
    const int saved = ::dup(STDERR_FILENO);
    ::close(STDERR_FILENO);
    // Logging to the closed descriptor must raise EOSError, and nothing reaches the pipe.
    EXPECT_THROW(handler.Log(SampleEntry("lost")), EOSError);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The same handler writes normally once the descriptor is back, so a failure does not leave it
    // stuck.
    handler.Log(SampleEntry("kept"));
  });
  EXPECT_EQ(text, SampleLine("kept") + "\n");
}

// A pipe nobody reads any more, as standard error of `prog 2>&1 | head -1` once head has
// gone: in a child with SIGPIPE at its default disposition (ending the process), AWrite
// logs into it. Answers what AWrite reported, or how the child ended when it did not end
// normally.
std::string InChildWritingIntoABrokenPipe(const std::function<std::string()>& AWrite) {
  // The lambda runs in the child, and its answer comes back through the support routine.
  return test_support::InChildWithDefaultSigPipe([&] {
    int broken[2];
    // A failed pipe answers a text that never equals the expected message.
    if (::pipe(broken) != 0) return std::string("no pipe");
    ::close(broken[0]);
    ::dup2(broken[1], STDERR_FILENO);
    ::close(broken[1]);
    std::string text = AWrite();
    sigset_t pending;
    ::sigpending(&pending);
    // A SIGPIPE that was blocked and not consumed is reported in the answer, so the comparison
    // fails.
    if (::sigismember(&pending, SIGPIPE) == 1) text += " (SIGPIPE left pending)";
    return text;
  });
}

// Builds the expected message through the same raise path, so the test does not hard-code the
// system's EPIPE wording.
std::string EPipeMessage() {
  try {
    RaiseLastOSError(EPIPE);
  } catch (const EOSError& error) {
    return error.Message();
  }
  // Reached only if RaiseLastOSError returns without throwing.
  return "";
}

// The child outlives the write. The message it reports must be the EPIPE message rather than "no
// error" or a note about how the child ended.
TEST(TerminalOutputHandlerTest, APipeWithoutReaderRaisesEPipeAndTheProcessLives) {
  EXPECT_EQ(InChildWritingIntoABrokenPipe([] {
              TQLXLoggerTerminalOutputHandler handler;
              try {
                handler.Log(SampleEntry("into the void"));
              } catch (const EOSError& error) {
                return error.Message();
              }
              return std::string("no error");
            }),
            EPipeMessage());
}

// Runs the same broken-pipe scenario as the previous test, but on an asynchronous handler.
TEST(TerminalOutputHandlerTest, APipeWithoutReaderReachesOnErrorOfAnAsynchronousHandler) {
  // A forked child's threads do not survive under ThreadSanitizer, so the asynchronous path cannot
  // run there.
  if (test_support::kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer ends the threads a forked child starts";
  EXPECT_EQ(InChildWritingIntoABrokenPipe([] {
              TQLXLoggerTerminalOutputHandler handler;
              std::string reported = "no error";
              // The error has no caller to reach while asynchronous, so it is captured through
              // OnError instead.
              handler.OnError = [&](TObject*, const std::exception& AError) { reported = AError.what(); };
              handler.SetAsynchronous(true);
              handler.Log(SampleEntry("into the void"));
              // The test relies on the queued entry's error having reached OnError by the time
              // Flush returns.
              handler.Flush();
              // Returns to synchronous logging while reported and the handler are still alive.
              handler.SetAsynchronous(false);
              return reported;
            }),
            EPipeMessage());
}

// ---- Configuration

class TerminalOutputHandlerConfigurationTest : public ::testing::Test {
 protected:
  // Sets three non-default values so each round trip shows that all three survive.
  static void Configure(TQLXLoggerTerminalOutputHandler& AHandler) {
    AHandler.SetUseStandardOutput(true);
    AHandler.SetColorMode(TMode::tcmNever);
    AHandler.SetApplyOutputParameters(false);
  }
  // An ASSERT failure returns from this helper only, but it still marks the test as failed.
  static void ExpectConfigured(const TQLXLoggerBaseOutputHandler* AHandler) {
    const auto* terminal = dynamic_cast<const TQLXLoggerTerminalOutputHandler*>(AHandler);
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(terminal->UseStandardOutput());
    EXPECT_EQ(terminal->ColorMode(), TMode::tcmNever);
    EXPECT_FALSE(terminal->ApplyOutputParameters());
  }

  // Discards debug output for the fixture's lifetime.
  TScopedDebugOutputSink FSink{[](std::string_view) {}};
  TScratchDir FDir;
  std::string FFile = FDir.File("logger.ini");
};

TEST_F(TerminalOutputHandlerConfigurationTest, AnIniFileRecreatesTheHandlerWithItsSettings) {
  {
    // The scope ends this logger before the saved file is reopened.
    TQLXCustomLogger logger;
    auto handler = std::make_unique<TQLXLoggerTerminalOutputHandler>();
    Configure(*handler);
    logger.RegisterManagedOutputHandler(std::move(handler));
    logger.SaveConfigurationToFile(FFile);
  }
  TIniFile ini(FFile);
  // The registered handler is written as section Managed.1, and its four settings appear in this
  // order.
  EXPECT_EQ(ini.ReadSectionValues("Managed.1.TQLXLoggerTerminalOutputHandler"),
            (std::vector<std::string>{"Active=1", "ApplyOutputParameters=0", "UseStandardOutput=1", "ColorMode=2"}));

  TQLXCustomLogger other;
  other.LoadConfigurationFromFile(nullptr, FFile);
  ASSERT_EQ(other.ManagedOutputHandlers().size(), 3u);  // its own console handler and the two loaded
  // Index 2 is the last of the three handlers, the one loaded from the terminal section.
  ExpectConfigured(other.ManagedOutputHandlers()[2].get());
}

TEST_F(TerminalOutputHandlerConfigurationTest, MissingOrUnknownIniValuesLeaveTheDefaults) {
  // Two sections with CR LF line ends: one holds a ColorMode value outside the enumeration, the
  // other has no values at all.
  WriteFileBytes(FFile,
                 "[Managed.0.TQLXLoggerTerminalOutputHandler]\r\nColorMode=7\r\n"
                 "[Managed.1.TQLXLoggerTerminalOutputHandler]\r\n");
  TQLXCustomLogger logger;
  // Removes the logger's own handlers, but the loop still filters by type, so exactly two terminal
  // handlers must be found.
  logger.UnregisterAllOutputHandlers();
  logger.LoadConfigurationFromFile(nullptr, FFile);
  int terminals = 0;
  for (const auto& loaded : logger.ManagedOutputHandlers()) {
    const auto* terminal = dynamic_cast<const TQLXLoggerTerminalOutputHandler*>(loaded.get());
    if (terminal == nullptr) continue;
    ++terminals;
    EXPECT_FALSE(terminal->UseStandardOutput());
    EXPECT_EQ(terminal->ColorMode(), TMode::tcmAuto);
  }
  EXPECT_EQ(terminals, 2);
}

TEST_F(TerminalOutputHandlerConfigurationTest, TheRegistryRecreatesTheHandlerWithItsSettings) {
  // Points DIDU_REGISTRY_PATH at a file in the scratch directory for the rest of this test.
  TScopedEnv store("DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3"));
  {
    TQLXCustomLogger logger;
    auto handler = std::make_unique<TQLXLoggerTerminalOutputHandler>();
    Configure(*handler);
    logger.RegisterManagedOutputHandler(std::move(handler));
    logger.SaveConfigurationToRegistry("Vendor\\App");
  }
  TQLXCustomLogger other;
  other.LoadConfigurationFromRegistry(nullptr, "Vendor\\App");
  ASSERT_EQ(other.ManagedOutputHandlers().size(), 3u);
  ExpectConfigured(other.ManagedOutputHandlers()[2].get());
}

TEST_F(TerminalOutputHandlerConfigurationTest, AComponentStreamStoresTheModeByName) {
  TQLXLoggerTerminalOutputHandler saved;
  Configure(saved);
  TMemoryStream stream;
  saved.SaveConfigurationToStream(stream);
  // Copies the stream's bytes so the mode's stored form can be searched as text.
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), stream.Bytes().size());
  EXPECT_NE(bytes.find("tcmNever"), std::string::npos);

  TQLXLoggerTerminalOutputHandler loaded;
  // Rewinds to the start, since saving left the position at the end.
  stream.SetPosition(0);
  loaded.LoadConfigurationFromStream(stream);
  ExpectConfigured(&loaded);
}

}  // namespace
}  // namespace didu
