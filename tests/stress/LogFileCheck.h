// Writers that log numbered entries concurrently, and the check that a text log holds
// their lines whole: every line exactly as the writer's entry renders it, CR LF ended,
// each entry at most once and each writer's entries in the order it logged them.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/DIDUzedidoCore.h>

namespace didu::test_support {

// The pieces a stress logger renders: time stamp, process ID, thread ID, level, value
// and type. The time stamp varies; every other piece is known in advance.
inline constexpr TQLXLoggerOutputs StressOutputs{TQLXLoggerOutput::loTimeStamp, TQLXLoggerOutput::loProcessID,
                                                 TQLXLoggerOutput::loThreadID,  TQLXLoggerOutput::loLogLevel,
                                                 TQLXLoggerOutput::loValue,     TQLXLoggerOutput::loType};

// What one writer's lines show besides the time stamp and the entry's number.
struct TWriterIdentity {
  uint32_t ProcessID = 0;
  uint32_t ThreadID = 0;
  std::string Level;
};

inline std::string StressValue(int AWriter, int AEntry) {
  return "writer " + std::to_string(AWriter) + " entry " + std::to_string(AEntry);
}

// The line of one entry after its time-stamp piece, without the line end.
inline std::string LineAfterTimeStamp(const TWriterIdentity& AIdentity, int AWriter, int AEntry) {
  return "[" + std::to_string(AIdentity.ProcessID) + "][" + std::to_string(AIdentity.ThreadID) + "][" +
         AIdentity.Level + "][Value: " + StressValue(AWriter, AEntry) + "][Type: string]";
}

struct TLogFileReport {
  std::string Fault;                // empty when every line is sound
  std::vector<int> LinesPerWriter;  // how many entries of each writer the file holds
};

class TLogFileChecker {
 public:
  explicit TLogFileChecker(std::vector<TWriterIdentity> AWriters) : FWriters(std::move(AWriters)) {}

  // With AEveryEntry each writer's entries 0 .. AEntriesPerWriter - 1 must all be there;
  // otherwise entries may be missing (a handler switched off drops them) but never
  // repeated, reordered or damaged.
  TLogFileReport Check(std::string_view AContent, int AEntriesPerWriter, bool AEveryEntry = true) const {
    TLogFileReport report{{}, std::vector<int>(FWriters.size(), 0)};
    std::vector<int> nextEntry(FWriters.size(), 0);
    size_t lineNumber = 0;
    for (size_t start = 0; start < AContent.size() && report.Fault.empty(); ++lineNumber) {
      const size_t end = AContent.find("\r\n", start);
      if (end == std::string_view::npos) {
        report.Fault = Describe(lineNumber, "has no CR LF", AContent.substr(start));
        break;
      }
      const std::string_view line = AContent.substr(start, end - start);
      start = end + 2;
      int writer = 0;
      report.Fault = CheckLine(line, lineNumber, AEveryEntry, nextEntry, writer);
      if (report.Fault.empty()) ++report.LinesPerWriter[static_cast<size_t>(writer)];
    }
    for (size_t writer = 0; writer < FWriters.size() && report.Fault.empty(); ++writer) {
      if (AEveryEntry && nextEntry[writer] != AEntriesPerWriter)
        report.Fault = "writer " + std::to_string(writer) + " has " + std::to_string(nextEntry[writer]) + " of " +
                       std::to_string(AEntriesPerWriter) + " entries";
      else if (nextEntry[writer] > AEntriesPerWriter)
        report.Fault = "writer " + std::to_string(writer) + " wrote past its last entry";
    }
    return report;
  }

 private:
  static std::string Describe(size_t ALineNumber, std::string_view AWhat, std::string_view ALine) {
    return "line " + std::to_string(ALineNumber) + " " + std::string(AWhat) + ": " + std::string(ALine.substr(0, 300));
  }

  static bool ReadNumber(std::string_view AText, size_t& APos, int& AValue) {
    const auto [end, error] = std::from_chars(AText.data() + APos, AText.data() + AText.size(), AValue);
    if (error != std::errc()) return false;
    APos = static_cast<size_t>(end - AText.data());
    return true;
  }

  // Which writer and entry the value piece names; false when it names none.
  bool FindEntry(std::string_view ARest, int& AWriter, int& AEntry) const {
    static constexpr std::string_view Marker = "[Value: writer ";
    size_t pos = ARest.find(Marker);
    if (pos == std::string_view::npos) return false;
    pos += Marker.size();
    if (!ReadNumber(ARest, pos, AWriter) || ARest.substr(pos, 7) != " entry ") return false;
    pos += 7;
    return ReadNumber(ARest, pos, AEntry) && AWriter >= 0 && static_cast<size_t>(AWriter) < FWriters.size();
  }

  // A fault description, or empty with AWriter set to the line's writer.
  std::string CheckLine(std::string_view ALine, size_t ALineNumber, bool AEveryEntry, std::vector<int>& ANextEntry,
                        int& AWriter) const {
    // The time stamp is "[" text "]" with no bracket inside; the rest is known exactly.
    const size_t stampEnd = ALine.find(']');
    if (ALine.empty() || ALine[0] != '[' || stampEnd == std::string_view::npos || stampEnd < 2 ||
        ALine.substr(1, stampEnd - 1).find('[') != std::string_view::npos)
      return Describe(ALineNumber, "has no time stamp", ALine);
    const std::string_view rest = ALine.substr(stampEnd + 1);
    int& writer = AWriter;
    int entry = 0;
    if (!FindEntry(rest, writer, entry)) return Describe(ALineNumber, "names no entry", ALine);
    if (rest != LineAfterTimeStamp(FWriters[static_cast<size_t>(writer)], writer, entry))
      return Describe(ALineNumber, "is damaged", ALine);
    int& next = ANextEntry[static_cast<size_t>(writer)];
    if (AEveryEntry ? entry != next : entry < next)
      return Describe(ALineNumber, "is out of order or repeated (expected entry " + std::to_string(next) + ")", ALine);
    next = entry + 1;
    return {};
  }

  std::vector<TWriterIdentity> FWriters;
};

// A logger of one writer: no handler but those the test registers, stress outputs.
inline void PrepareStressLogger(TQLXCustomLogger& ALogger) {
  ALogger.UnregisterAllOutputHandlers();
  ALogger.SetOutputs(StressOutputs);
}

}  // namespace didu::test_support
