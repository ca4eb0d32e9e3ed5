// One logger shared by many threads: the entries they make at the same time keep their IDs,
// indents and lines apart, and its settings and handlers may change while they log.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/handlers/JsonOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>

#include "stress/StressWriters.h"
#include "support/Sanitizers.h"

namespace didu {
namespace {

// The object a writer logs member by member; its members tell whose entry they are.
class TSharedLoggerGauge : public TPersistent {
 public:
  int32_t Writer = 0;
  int32_t Serial = 0;
  std::string Label;
};

}  // namespace
}  // namespace didu

DIDU_REFLECT(SharedLoggerTestTypes) {
  using namespace didu;
  ReflectClass<TSharedLoggerGauge, TPersistent>("TSharedLoggerGauge")
      .Published("Writer", &TSharedLoggerGauge::Writer)
      .Published("Serial", &TSharedLoggerGauge::Serial)
      .Published("Label", &TSharedLoggerGauge::Label);
}

namespace didu {
namespace {

// Every piece a line can show: the time stamp is there so that concurrent entries also
// share the logger's time bookkeeping and its remembered stamp text.
constexpr TQLXLoggerOutputs SharedLoggerOutputs{TQLXLoggerOutput::loTimeStamp, TQLXLoggerOutput::loThreadID,
                                                TQLXLoggerOutput::loLogLevel,  TQLXLoggerOutput::loName,
                                                TQLXLoggerOutput::loValue,     TQLXLoggerOutput::loType};

constexpr int GaugeMembers = 3;

std::string PlainText(int AWriter, int ACall) {
  return "writer " + std::to_string(AWriter) + " entry " + std::to_string(ACall);
}

std::string GaugeLabel(int AWriter, int ACall) {
  return "gauge " + std::to_string(AWriter) + "." + std::to_string(ACall);
}

// What a writer's call ACall logs: a text on even calls, its gauge on odd ones.
void LogCall(TQLXCustomLogger& ALogger, TSharedLoggerGauge& AGauge, int AWriter, int ACall) {
  if (ACall % 2 == 0) {
    ALogger.Debug(PlainText(AWriter, ACall));
    return;
  }
  AGauge.Writer = AWriter;
  AGauge.Serial = ACall;
  AGauge.Label = GaugeLabel(AWriter, ACall);
  ALogger.Debug(TValue(&AGauge));
}

int LinesOfCall(int ACall) { return ACall % 2 == 0 ? 1 : 1 + GaugeMembers; }

// One line a call gives: APart 0 is the call's own entry, 1.. the gauge's members.
struct TSharedLoggerLine {
  int32_t Indent = 0;
  std::string Name;
  std::string Value;
  std::string Type;
  bool Number = false;  // JSON writes the value as a number

  // The pieces after the thread ID, as a line shows them: no name piece for an entry without one.
  std::string Pieces() const {
    return "[Debug]" + (Name.empty() ? std::string() : "[Name: " + Name + "]") + "[Value: " + Value +
           "][Type: " + Type + "]";
  }
};

// AGauge is the text of the writer's gauge, which tells the writer's object from the others.
TSharedLoggerLine ExpectedLine(int AWriter, const std::string& AGauge, int ACall, int APart) {
  if (ACall % 2 == 0) return {0, "", PlainText(AWriter, ACall), "string", false};
  switch (APart) {
    case 0: return {0, "", AGauge, "TSharedLoggerGauge", false};
    case 1: return {1, "Writer", std::to_string(AWriter), "Integer", true};
    case 2: return {1, "Serial", std::to_string(ACall), "Integer", true};
    default: return {1, "Label", GaugeLabel(AWriter, ACall), "string", false};
  }
}

bool ParseNumber(std::string_view AText, int64_t& AValue) {
  const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return error == std::errc() && end == AText.data() + AText.size() && !AText.empty();
}

struct TSharedLoggerJsonMember {
  std::string Key;
  std::string Text;  // a string's characters, or a number's or literal's text
  bool Quoted = false;
};

// One line of the JSON handler read as the flat object it must be: whole, with nothing
// after it. Strict enough to notice a torn line and fast enough for millions of them.
class TSharedLoggerJsonLine {
 public:
  bool Parse(std::string_view ALine) {
    FText = ALine;
    FPos = 0;
    FCount = 0;
    if (!Skip('{')) return false;
    if (Skip('}')) return FPos == FText.size();
    do {
      if (FMembers.size() <= FCount) FMembers.emplace_back();
      TSharedLoggerJsonMember& member = FMembers[FCount++];
      if (!String(member.Key) || !Skip(':')) return false;
      member.Quoted = FPos < FText.size() && FText[FPos] == '"';
      if (!(member.Quoted ? String(member.Text) : Scalar(member.Text))) return false;
    } while (Skip(','));
    return Skip('}') && FPos == FText.size();
  }

  const TSharedLoggerJsonMember* Find(std::string_view AKey) const {
    for (size_t i = 0; i < FCount; ++i)
      if (FMembers[i].Key == AKey) return &FMembers[i];
    return nullptr;
  }

  bool Holds(std::string_view AKey, std::string_view AText, bool AQuoted) const {
    const TSharedLoggerJsonMember* member = Find(AKey);
    return member && member->Quoted == AQuoted && member->Text == AText;
  }

 private:
  bool Skip(char AChar) {
    if (FPos >= FText.size() || FText[FPos] != AChar) return false;
    ++FPos;
    return true;
  }

  // The escapes the handler writes; \u stays as written, which no expected text matches.
  bool String(std::string& AText) {
    AText.clear();
    if (!Skip('"')) return false;
    while (FPos < FText.size()) {
      const char c = FText[FPos++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        AText += c;
        continue;
      }
      if (FPos >= FText.size()) return false;
      const char escaped = FText[FPos++];
      const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
      const size_t which = from.find(escaped);
      if (which != std::string_view::npos)
        AText += to[which];
      else if (escaped == 'u')
        AText += "\\u";
      else
        return false;
    }
    return false;
  }

  // A number, true, false or null.
  bool Scalar(std::string& AText) {
    const size_t end = FText.find_first_of(",}", FPos);
    if (end == std::string_view::npos || end == FPos) return false;
    AText.assign(FText.substr(FPos, end - FPos));
    FPos = end;
    if (AText == "null" || AText == "true" || AText == "false") return true;
    return AText.find_first_not_of("+-.eE0123456789") == std::string::npos;
  }

  std::string_view FText;
  size_t FPos = 0;
  std::vector<TSharedLoggerJsonMember> FMembers;
  size_t FCount = 0;
};

// Reads a handler's file line by line, each line to a check, and gathers the first faults.
class TSharedLoggerFileWalk {
 public:
  // Hands each line of AFileName, without the ALineEnd that must end it, to ALine.
  void ReadFile(const std::string& AFileName, std::string_view ALineEnd,
                const std::function<void(std::string_view)>& ALine) {
    std::ifstream in(AFileName, std::ios::binary);
    if (!in) return Fault("cannot be read", AFileName);
    const std::string_view beforeLf = ALineEnd.substr(0, ALineEnd.size() - 1);
    for (std::string line; std::getline(in, line);) {
      ++FLineNumber;
      // getline drops the LF; a last line without one leaves the stream at its end.
      if (in.eof() || !line.ends_with(beforeLf)) {
        Fault("has no line end", line);
        continue;
      }
      line.resize(line.size() - beforeLf.size());
      ALine(line);
    }
  }

  // Empty when no check found a fault.
  std::string Faults() const {
    std::string faults;
    for (const std::string& fault : FFaults) faults += fault + "\n";
    if (FFaultCount > FFaults.size()) faults += std::to_string(FFaultCount) + " faults in all\n";
    return faults;
  }

 protected:
  void Fault(const std::string& AWhat, std::string_view ALine) {
    if (++FFaultCount <= 5)
      FFaults.push_back("line " + std::to_string(FLineNumber) + " " + AWhat + ": " + std::string(ALine.substr(0, 300)));
  }

 private:
  size_t FLineNumber = 0;
  size_t FFaultCount = 0;
  std::vector<std::string> FFaults;
};

// Walks a handler's file line by line against what every writer logged, in each writer's
// order: every line once, whole, on its writer's thread, indented under its own entry; and,
// where the file carries IDs, every call's ID unique and its members' IDs under it.
class TSharedLoggerFileCheck : public TSharedLoggerFileWalk {
 public:
  // AGauges: each writer's gauge as its value renders it.
  TSharedLoggerFileCheck(const std::vector<uint32_t>& AThreadIDs, const std::vector<std::string>& AGauges, int ACalls)
      : FThreadIDs(AThreadIDs),
        FGauges(AGauges),
        FCalls(ACalls),
        FCursors(AThreadIDs.size()),
        FSeenIDs(AThreadIDs.size() * static_cast<size_t>(ACalls), false) {}

  // A text line without its CR LF: blanks for the indent, then the time stamp, thread ID
  // and the other pieces.
  void TextLine(std::string_view ALine) {
    const size_t blanks = ALine.find_first_not_of(' ');
    if (blanks == std::string_view::npos || blanks % 3 != 0) return Fault("has a broken indent", ALine);
    const std::string_view rest = ALine.substr(blanks);
    std::string_view pieces;
    const int writer = ThreadPieces(rest, pieces);
    if (writer < 0) return Fault("has no time stamp or no writer's thread ID", ALine);
    const TSharedLoggerLine expected = Expected(writer);
    if (static_cast<int32_t>(blanks / 3) != expected.Indent || pieces != expected.Pieces())
      return Fault("is not writer " + std::to_string(writer) + "'s next line " + Wanted(writer, expected), ALine);
    Advance(writer);
  }

  void JsonLine(std::string_view ALine) {
    if (!FJson.Parse(ALine)) return Fault("is not one whole JSON object", ALine);
    const TSharedLoggerJsonMember* tid = FJson.Find("tid");
    const TSharedLoggerJsonMember* id = FJson.Find("id");
    const TSharedLoggerJsonMember* message = FJson.Find("message");
    int64_t threadID = 0;
    if (!tid || tid->Quoted || !ParseNumber(tid->Text, threadID) || !id || !id->Quoted || !message || !message->Quoted)
      return Fault("lacks a member", ALine);
    const int writer = WriterOf(static_cast<uint32_t>(threadID));
    if (writer < 0) return Fault("names no writer's thread", ALine);
    const TSharedLoggerLine expected = Expected(writer);
    std::string_view pieces;
    if (!FJson.Holds("level", "Debug", true) || !FJson.Holds("indent", std::to_string(expected.Indent), false) ||
        !FJson.Holds("value", expected.Value, !expected.Number) ||
        !(expected.Name.empty() ? FJson.Holds("name", "null", false) : FJson.Holds("name", expected.Name, true)) ||
        !FJson.Holds("type", expected.Type, true) || ThreadPieces(message->Text, pieces) != writer ||
        pieces != expected.Pieces())
      return Fault("is not writer " + std::to_string(writer) + "'s next line " + Wanted(writer, expected), ALine);
    // The line is the one expected: a wrong ID is reported, and the walk goes on after it.
    const std::string fault = IDFault(writer, id->Text, FJson.Find("parent"));
    if (!fault.empty()) Fault(fault, ALine);
    Advance(writer);
  }

  // Empty when the file held every writer's every line; else the first faults.
  std::string Report() {
    for (size_t writer = 0; writer < FCursors.size(); ++writer) {
      if (FCursors[writer].Call != FCalls)
        Fault("writer " + std::to_string(writer) + " stopped at call " + std::to_string(FCursors[writer].Call) +
                  " of " + std::to_string(FCalls),
              "");
    }
    return Faults();
  }

 private:
  struct TCursor {
    int Call = 0;
    int Part = 0;
    int64_t LastID = -1;
    std::string CallID;
  };

  // A call's own entry takes the next unused top-level ID, above its writer's previous one;
  // a member's ID is its index under its call's ID.
  std::string IDFault(int AWriter, const std::string& AID, const TSharedLoggerJsonMember* AParent) {
    TCursor& cursor = FCursors[static_cast<size_t>(AWriter)];
    if (!AParent) return "has no parent";
    if (cursor.Part > 0) {
      if (AID != cursor.CallID + "." + std::to_string(cursor.Part - 1) || !AParent->Quoted ||
          AParent->Text != cursor.CallID)
        return "is a member not under its writer's entry " + cursor.CallID;
      return {};
    }
    const std::string previous = std::exchange(cursor.CallID, AID);
    int64_t number = 0;
    if (!ParseNumber(AID, number) || AParent->Quoted || AParent->Text != "null" || number < 0 ||
        static_cast<size_t>(number) >= FSeenIDs.size())
      return "has no top-level ID in range";
    if (FSeenIDs[static_cast<size_t>(number)]) return "repeats a top-level ID";
    FSeenIDs[static_cast<size_t>(number)] = true;
    if (number <= cursor.LastID) return "has an ID below its writer's previous one (" + previous + ")";
    cursor.LastID = number;
    return {};
  }

  int WriterOf(uint32_t AThreadID) const {
    const auto found = std::find(FThreadIDs.begin(), FThreadIDs.end(), AThreadID);
    return found == FThreadIDs.end() ? -1 : static_cast<int>(found - FThreadIDs.begin());
  }

  // The writer whose thread ID follows ALine's time stamp, with APieces set to what follows
  // the thread ID; -1 when the line does not start so.
  int ThreadPieces(std::string_view ALine, std::string_view& APieces) const {
    const size_t stampEnd = ALine.find(']');
    if (ALine.size() < 2 || ALine[0] != '[' || stampEnd == std::string_view::npos || stampEnd < 2 ||
        ALine.substr(1, stampEnd - 1).find('[') != std::string_view::npos)
      return -1;
    const size_t idEnd = ALine.find(']', stampEnd + 1);
    int64_t threadID = 0;
    if (idEnd == std::string_view::npos || ALine[stampEnd + 1] != '[' ||
        !ParseNumber(ALine.substr(stampEnd + 2, idEnd - stampEnd - 2), threadID))
      return -1;
    APieces = ALine.substr(idEnd + 1);
    return WriterOf(static_cast<uint32_t>(threadID));
  }

  TSharedLoggerLine Expected(int AWriter) const {
    const TCursor& cursor = FCursors[static_cast<size_t>(AWriter)];
    if (cursor.Call >= FCalls) return {-1, "", "(nothing: the writer is done)", "", false};
    return ExpectedLine(AWriter, FGauges[static_cast<size_t>(AWriter)], cursor.Call, cursor.Part);
  }

  std::string Wanted(int AWriter, const TSharedLoggerLine& AExpected) const {
    const TCursor& cursor = FCursors[static_cast<size_t>(AWriter)];
    return "(call " + std::to_string(cursor.Call) + " part " + std::to_string(cursor.Part) + ": indent " +
           std::to_string(AExpected.Indent) + " " + AExpected.Pieces() + ")";
  }

  void Advance(int AWriter) {
    TCursor& cursor = FCursors[static_cast<size_t>(AWriter)];
    if (++cursor.Part < LinesOfCall(cursor.Call)) return;
    cursor.Part = 0;
    ++cursor.Call;
  }

  const std::vector<uint32_t>& FThreadIDs;
  const std::vector<std::string>& FGauges;
  const int FCalls;
  std::vector<TCursor> FCursors;
  std::vector<bool> FSeenIDs;
  TSharedLoggerJsonLine FJson;
};

// The churn test's lines: settings switch between shapes while entries are made, so a line
// may show any of them, but always whole and from one entry. Plain entries are checked to
// come once each and in their writer's order; with IDs, top-level IDs are unique and a
// member names as parent an entry of its own thread.
class TSharedLoggerChurnCheck : public TSharedLoggerFileWalk {
 public:
  // AWholeRun: the handler took entries from first to last, so every member's parent
  // entry is in its file too.
  TSharedLoggerChurnCheck(const std::vector<uint32_t>& AThreadIDs, const std::vector<std::string>& AGauges,
                          bool AWholeRun)
      : FThreadIDs(AThreadIDs), FGauges(AGauges), FWholeRun(AWholeRun), FLastEntry(AThreadIDs.size(), -1) {}

  // Any indent: switching the logger off during an object's walk may leave its thread's
  // depth off by one, as it does on a single thread.
  void TextLine(std::string_view ALine) {
    const size_t blanks = ALine.find_first_not_of(' ');
    if (blanks == std::string_view::npos || blanks % 3 != 0) return Fault("has a broken indent", ALine);
    int writer = -1;
    uint32_t threadID = 0;
    if (const std::string fault = Shape(ALine.substr(blanks), writer, threadID); !fault.empty())
      return Fault(fault, ALine);
    ++FLines;
  }

  void JsonLine(std::string_view ALine) {
    if (!FJson.Parse(ALine)) return Fault("is not one whole JSON object", ALine);
    const TSharedLoggerJsonMember* tid = FJson.Find("tid");
    const TSharedLoggerJsonMember* id = FJson.Find("id");
    const TSharedLoggerJsonMember* parent = FJson.Find("parent");
    const TSharedLoggerJsonMember* message = FJson.Find("message");
    int64_t threadID = 0;
    if (!tid || tid->Quoted || !ParseNumber(tid->Text, threadID) || !id || !id->Quoted || !parent || !message ||
        !message->Quoted)
      return Fault("lacks a member", ALine);
    if (WriterOf(static_cast<uint32_t>(threadID)) < 0) return Fault("names no writer's thread", ALine);
    int writer = -1;
    uint32_t shownThreadID = 0;
    if (const std::string fault = Shape(message->Text, writer, shownThreadID); !fault.empty())
      return Fault("has a message that " + fault, ALine);
    if ((shownThreadID != 0 && shownThreadID != threadID) ||
        (writer >= 0 && FThreadIDs[static_cast<size_t>(writer)] != threadID))
      return Fault("has a message of another thread", ALine);
    const size_t dot = id->Text.rfind('.');
    if (dot == std::string::npos) {
      if (parent->Quoted || parent->Text != "null") return Fault("has a parent at the top level", ALine);
      if (!FTopLevel.emplace(id->Text, static_cast<uint32_t>(threadID)).second)
        return Fault("repeats a top-level ID", ALine);
    } else {
      if (!parent->Quoted || parent->Text != id->Text.substr(0, dot)) return Fault("has a wrong parent", ALine);
      // Members of members are not logged here: the parent of a member is a top-level entry.
      const auto entry = FTopLevel.find(parent->Text);
      if (entry == FTopLevel.end() ? FWholeRun : entry->second != threadID)
        return Fault("is a member under an entry of another thread or of none", ALine);
    }
    ++FLines;
  }

  size_t Lines() const noexcept { return FLines; }

 private:
  enum class TValueKind { Plain, Gauge, Label, Number };

  // The fault of a line without its indent, empty when it is well formed; sets AWriter when
  // the value tells whose it is and AThreadID when the line shows one.
  std::string Shape(std::string_view ALine, int& AWriter, uint32_t& AThreadID) {
    std::vector<std::string_view>& pieces = FPieces;
    pieces.clear();
    for (size_t pos = 0; pos < ALine.size();) {
      const size_t end = ALine.find(']', pos);
      if (ALine[pos] != '[' || end == std::string_view::npos) return "is not a row of bracketed pieces";
      pieces.push_back(ALine.substr(pos + 1, end - pos - 1));
      if (pieces.back().find('[') != std::string_view::npos) return "has a bracket inside a piece";
      pos = end + 1;
    }
    size_t next = 0;
    const auto take = [&](std::string_view APrefix, std::string_view& AText) {
      if (next >= pieces.size() || !pieces[next].starts_with(APrefix)) return false;
      AText = pieces[next++].substr(APrefix.size());
      return true;
    };
    std::string_view stamp, threadID, level, name, value, type;
    if (!take("", stamp) || stamp.empty()) return "has no time stamp";
    int64_t number = 0;
    if (next < pieces.size() && ParseNumber(pieces[next], number)) {
      take("", threadID);
      if (WriterOf(static_cast<uint32_t>(number)) < 0) return "shows the thread ID of no writer";
      AThreadID = static_cast<uint32_t>(number);
    }
    if (!take("", level) || (level != "Debug" && level != "Info")) return "has no level";
    const bool named = take("Name: ", name);
    if (!take("Value: ", value) && !take("Val=", value)) return "has no value";
    const bool typed = take("Type: ", type);
    if (next != pieces.size()) return "has pieces past its type";

    int entry = -1;
    TValueKind kind;
    if (!Classify(value, kind, AWriter, entry)) return "shows a value no writer logged";
    if (named && name == "Writer" && kind == TValueKind::Number) {
      int64_t writer = -1;
      if (!ParseNumber(value, writer) || writer < 0 || static_cast<size_t>(writer) >= FThreadIDs.size())
        return "names no writer";
      AWriter = static_cast<int>(writer);
    }
    static constexpr std::string_view kindNames[] = {"", "", "Label", "Writer Serial"};
    static constexpr std::string_view kindTypes[] = {"string", "TSharedLoggerGauge", "string", "Integer"};
    const auto which = static_cast<size_t>(kind);
    if ((named && (name.empty() || kindNames[which].find(name) == std::string_view::npos)) ||
        (typed && type != kindTypes[which]))
      return "mixes the pieces of different entries";
    if (AWriter >= 0 && AThreadID != 0 && FThreadIDs[static_cast<size_t>(AWriter)] != AThreadID)
      return "shows another writer's thread ID";
    if (kind == TValueKind::Plain) {
      int& last = FLastEntry[static_cast<size_t>(AWriter)];
      if (entry <= last) return "repeats or reorders its writer's entries";
      last = entry;
    }
    return {};
  }

  // What AValue is: a writer's text ("writer W entry E"), gauge, gauge label or a number.
  bool Classify(std::string_view AValue, TValueKind& AKind, int& AWriter, int& AEntry) const {
    int64_t writer = 0, entry = 0;
    if (ParseNumber(AValue, entry)) {
      AKind = TValueKind::Number;
      return true;
    }
    for (size_t gauge = 0; gauge < FGauges.size(); ++gauge) {
      if (AValue != FGauges[gauge]) continue;
      AKind = TValueKind::Gauge;
      AWriter = static_cast<int>(gauge);
      return true;
    }
    const auto numbers = [&](std::string_view APrefix, std::string_view ASeparator) {
      if (!AValue.starts_with(APrefix)) return false;
      const std::string_view rest = AValue.substr(APrefix.size());
      const size_t separator = rest.find(ASeparator);
      return separator != std::string_view::npos && ParseNumber(rest.substr(0, separator), writer) &&
             ParseNumber(rest.substr(separator + ASeparator.size()), entry) && writer >= 0 &&
             static_cast<size_t>(writer) < FThreadIDs.size();
    };
    if (numbers("writer ", " entry "))
      AKind = TValueKind::Plain;
    else if (numbers("gauge ", "."))
      AKind = TValueKind::Label;
    else
      return false;
    AWriter = static_cast<int>(writer);
    AEntry = static_cast<int>(entry);
    return true;
  }

  int WriterOf(uint32_t AThreadID) const {
    const auto found = std::find(FThreadIDs.begin(), FThreadIDs.end(), AThreadID);
    return found == FThreadIDs.end() ? -1 : static_cast<int>(found - FThreadIDs.begin());
  }

  const std::vector<uint32_t>& FThreadIDs;
  const std::vector<std::string>& FGauges;
  const bool FWholeRun;
  std::vector<int> FLastEntry;
  std::unordered_map<std::string, uint32_t> FTopLevel;
  std::vector<std::string_view> FPieces;
  TSharedLoggerJsonLine FJson;
  size_t FLines = 0;
};

// A handler that only counts. Its owner marks it retired once UnregisterOutputHandler has
// returned: a call after that is a call into a handler the owner was free to delete.
class TSharedLoggerProbe : public TQLXLoggerBaseOutputHandler {
 public:
  std::atomic<bool> Retired{false};
  std::atomic<int64_t> Calls{0};
  std::atomic<int64_t> LateCalls{0};

 protected:
  void LogOutput(const TQLXLoggerOutputInformation&) override {
    (Retired.load(std::memory_order_acquire) ? LateCalls : Calls).fetch_add(1, std::memory_order_relaxed);
  }
};

class SharedLoggerTest : public test_support::StressTest {
 protected:
  SharedLoggerTest() {
    FLogger.UnregisterAllOutputHandlers();
    FLogger.SetOutputs(SharedLoggerOutputs);
  }

  TQLXCustomLogger FLogger;
};

// Under ThreadSanitizer 8 x 100,000 calls take well over four minutes (twenty times the
// plain build's time); a tenth of them still overlap densely enough for it to see the races.
constexpr int SharedWriters = 8;
constexpr int CallsPerWriter = test_support::kThreadSanitizer ? 10000 : 100000;

TEST_F(SharedLoggerTest, EightThreadsKeepTheirIDsIndentsAndLinesApartInOneLogger) {
  const std::string textFile = FDir.File("shared.log"), jsonFile = FDir.File("shared.jsonl");
  std::vector<uint32_t> threadIDs;
  std::vector<std::string> gauges(SharedWriters);
  {
    // Asynchronous, so that the writers spend their time in the logger rather than queueing
    // for a file: the logger's own sharing is what is under test, and each handler's queue
    // keeps every thread's entries in the order they passed its gate.
    TQLXLoggerTextOutputHandler text(textFile);
    TQLXLoggerJsonOutputHandler json(jsonFile);
    for (TQLXLoggerCustomFileOutputHandler* handler : {static_cast<TQLXLoggerCustomFileOutputHandler*>(&text),
                                                       static_cast<TQLXLoggerCustomFileOutputHandler*>(&json)}) {
      handler->SetQueueFullPolicy(TQLXLoggerQueueFullPolicy::qfpWait);
      handler->SetAsynchronous(true);
      FLogger.RegisterOutputHandler(handler);
    }
    threadIDs = test_support::RunWriterThreads(SharedWriters, [&](int AWriter) {
      TSharedLoggerGauge gauge;
      gauges[static_cast<size_t>(AWriter)] = TValue(&gauge).ToString();
      for (int call = 0; call < CallsPerWriter; ++call) LogCall(FLogger, gauge, AWriter, call);
    });
    FLogger.UnregisterAllOutputHandlers();
  }

  TSharedLoggerFileCheck textCheck(threadIDs, gauges, CallsPerWriter);
  textCheck.ReadFile(textFile, "\r\n", [&](std::string_view ALine) { textCheck.TextLine(ALine); });
  EXPECT_EQ(textCheck.Report(), "") << textFile;
  TSharedLoggerFileCheck jsonCheck(threadIDs, gauges, CallsPerWriter);
  jsonCheck.ReadFile(jsonFile, "\n", [&](std::string_view ALine) { jsonCheck.JsonLine(ALine); });
  EXPECT_EQ(jsonCheck.Report(), "") << jsonFile;
}

// What a churn writer's call ACall logs: a text or its gauge, at Debug or Info.
void LogChurnCall(TQLXCustomLogger& ALogger, TSharedLoggerGauge& AGauge, int AWriter, int ACall) {
  const bool debug = ACall % 2 == 0;
  if (ACall / 2 % 2 == 0) {
    const std::string text = PlainText(AWriter, ACall);
    if (debug)
      ALogger.Debug(text);
    else
      ALogger.Info(text);
    return;
  }
  AGauge.Writer = AWriter;
  AGauge.Serial = ACall;
  AGauge.Label = GaugeLabel(AWriter, ACall);
  if (debug)
    ALogger.Debug(TValue(&AGauge));
  else
    ALogger.Info(TValue(&AGauge));
}

// The control thread's rounds: every setting an application may change while it logs, and
// one handler registered and unregistered per round, each kind in turn. A thousand rounds
// take a minute under ThreadSanitizer, so there it makes fewer.
constexpr int ChurnRounds = test_support::kThreadSanitizer ? 300 : 1000;

TEST_F(SharedLoggerTest, SettingsAndHandlersChangeWhileFourThreadsLog) {
  constexpr int Writers = 4;
  const std::string textFile = FDir.File("main.log"), jsonFile = FDir.File("main.jsonl");
  const std::string churnText = FDir.File("churn.log"), churnJson = FDir.File("churn.jsonl");
  const std::string settingsFile = FDir.File("settings.ini");
  {
    TQLXCustomLogger settings;
    settings.UnregisterAllOutputHandlers();
    settings.SetOutputs(SharedLoggerOutputs);
    settings.SaveConfigurationToFile(settingsFile);
  }
  constexpr TQLXLoggerOutputs fewerOutputs{TQLXLoggerOutput::loTimeStamp, TQLXLoggerOutput::loLogLevel,
                                           TQLXLoggerOutput::loValue};
  const TQLXLoggerLogLevelFilters withoutDebug = AllLogLevels - TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Debug};
  const TQLXLoggerTimeStampOutputMode stampModes[] = {TQLXLoggerTimeStampOutputMode::tsomDateTime,
                                                      TQLXLoggerTimeStampOutputMode::tsomMilliseconds,
                                                      TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta};
  TQLXLoggerTextOutputHandler text(textFile);
  TQLXLoggerJsonOutputHandler json(jsonFile);
  FLogger.RegisterOutputHandler(&text);
  FLogger.RegisterOutputHandler(&json);
  std::vector<std::unique_ptr<TSharedLoggerProbe>> probes;
  std::vector<std::string> gauges(Writers);
  std::atomic<bool> churning{true};
  // Each round lets the writers make some entries, so that every change meets entries under
  // way however fast the rounds themselves are.
  std::atomic<int64_t> callsMade{0};
  const auto letWritersLog = [&] {
    const int64_t from = callsMade.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (callsMade.load() < from + 2 * Writers && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  };

  const auto churn = [&] {
    const struct TStop {
      std::atomic<bool>& Churning;
      ~TStop() { Churning = false; }
    } stop{churning};
    for (int round = 0; round < ChurnRounds; ++round) {
      FLogger.SetLogLevelFilters(round % 2 == 0 ? AllLogLevels : withoutDebug);
      FLogger.SetOutputs(round % 3 == 0 ? fewerOutputs : SharedLoggerOutputs);
      FLogger.OutputFormats()->SetValueFormat(round % 4 < 2 ? "[Value: {%s}]" : "[Val={%s}]");
      FLogger.SetTimeStampOutputMode(stampModes[round % 3]);
      FLogger.SetActive(round % 5 != 4);
      if (round % 3 == 0) {
        TSharedLoggerProbe* probe = probes.emplace_back(std::make_unique<TSharedLoggerProbe>()).get();
        FLogger.RegisterOutputHandler(probe);
        letWritersLog();
        FLogger.UnregisterOutputHandler(probe);
        probe->Retired.store(true, std::memory_order_release);
      } else if (round % 3 == 1) {
        // Deleted the moment it is unregistered, as its owner is entitled to.
        auto handler = std::make_unique<TQLXLoggerTextOutputHandler>(churnText);
        FLogger.RegisterOutputHandler(handler.get());
        letWritersLog();
        FLogger.UnregisterOutputHandler(handler.get());
        handler.reset();
      } else {
        TQLXLoggerBaseOutputHandler* handler =
            FLogger.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerJsonOutputHandler>(churnJson));
        letWritersLog();
        FLogger.UnregisterOutputHandler(handler);
      }
      if (round % 50 == 49) FLogger.LoadConfigurationFromFile(nullptr, settingsFile);
    }
  };
  std::vector<uint32_t> threadIDs = test_support::RunWriterThreads(Writers + 1, [&](int AThread) {
    if (AThread == Writers) return churn();
    TSharedLoggerGauge gauge;
    gauges[static_cast<size_t>(AThread)] = TValue(&gauge).ToString();
    for (int call = 0; churning.load(); ++call) {
      LogChurnCall(FLogger, gauge, AThread, call);
      callsMade.fetch_add(1, std::memory_order_relaxed);
    }
  });
  threadIDs.resize(Writers);  // the last thread only churned
  FLogger.UnregisterAllOutputHandlers();

  int64_t probeCalls = 0, lateCalls = 0;
  for (const auto& probe : probes) {
    probeCalls += probe->Calls;
    lateCalls += probe->LateCalls;
  }
  EXPECT_EQ(lateCalls, 0) << "calls into handlers already unregistered";
  EXPECT_GT(probeCalls, 0) << "no entry reached a handler while it was registered: the test churned alone";
  struct TFileToCheck {
    std::string File;
    bool WholeRun;  // registered for the whole run, so it must hold lines
    bool Json;
  };
  for (const TFileToCheck& checked : {TFileToCheck{textFile, true, false}, TFileToCheck{churnText, false, false},
                                      TFileToCheck{jsonFile, true, true}, TFileToCheck{churnJson, false, true}}) {
    TSharedLoggerChurnCheck check(threadIDs, gauges, checked.WholeRun);
    check.ReadFile(checked.File, checked.Json ? "\n" : "\r\n", [&](std::string_view ALine) {
      if (checked.Json)
        check.JsonLine(ALine);
      else
        check.TextLine(ALine);
    });
    EXPECT_EQ(check.Faults(), "") << checked.File;
    if (checked.WholeRun) {
      EXPECT_GT(check.Lines(), 0u) << checked.File;
    }
  }
}

}  // namespace
}  // namespace didu
