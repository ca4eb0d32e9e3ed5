#include "rtl/JournalChannel.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <string>

namespace didu {
namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

struct TJournalField {
  std::string_view Name;
  std::string_view Value;
};

// MESSAGE, PRIORITY, SYSLOG_IDENTIFIER and the seven pieces of a logger entry.
constexpr size_t kMaxFields = 10;

class TJournalFields {
 public:
  void Add(std::string_view AName, std::string_view AValue) { FFields[FCount++] = {AName, AValue}; }
  void AddUnlessEmpty(std::string_view AName, std::string_view AValue) {
    if (!AValue.empty()) Add(AName, AValue);
  }

  // Every field is one "NAME=value" iovec, so the pairs are joined in one buffer, reserved
  // whole first so that it never moves under the vectors pointing into it.
  bool Send() const {
    size_t size = 0;
    for (size_t i = 0; i < FCount; ++i) size += FFields[i].Name.size() + 1 + FFields[i].Value.size();
    std::string buffer;
    buffer.reserve(size);
    std::array<iovec, kMaxFields> vectors{};
    for (size_t i = 0; i < FCount; ++i) {
      const size_t start = buffer.size();
      buffer.append(FFields[i].Name).append(1, '=').append(FFields[i].Value);
      vectors[i] = {buffer.data() + start, buffer.size() - start};
    }
    return sd_journal_sendv(vectors.data(), static_cast<int>(FCount)) >= 0;
  }

 private:
  std::array<TJournalField, kMaxFields> FFields{};
  size_t FCount = 0;
};

// The decimal text of AValue in ABuffer.
template <class T, size_t N>
std::string_view Decimal(T AValue, char (&ABuffer)[N]) {
  const auto result = std::to_chars(ABuffer, ABuffer + N, AValue);
  return std::string_view(ABuffer, static_cast<size_t>(result.ptr - ABuffer));
}

}  // namespace

bool JournalSocketExists() noexcept { return ::access(kJournalSocket, F_OK) == 0; }

bool SendToJournal(const TDebugEntry& AEntry, std::string_view AIdentifier) {
  TJournalFields fields;
  const char priority[] = {static_cast<char>('0' + AEntry.Priority)};
  fields.Add("MESSAGE", AEntry.Message);
  fields.Add("PRIORITY", std::string_view(priority, 1));
  fields.Add("SYSLOG_IDENTIFIER", AIdentifier);
  char indent[16];
  char threadId[16];
  if (const std::optional<TDebugEntryFields>& pieces = AEntry.Fields) {
    fields.AddUnlessEmpty("DIDU_ID", pieces->Id);
    fields.AddUnlessEmpty("DIDU_LEVEL", pieces->Level);
    fields.AddUnlessEmpty("DIDU_NAME", pieces->Name);
    fields.AddUnlessEmpty("DIDU_VALUE", pieces->Value);
    fields.AddUnlessEmpty("DIDU_TYPE", pieces->Type);
    fields.Add("DIDU_INDENT", Decimal(pieces->Indent, indent));
    fields.Add("TID", Decimal(pieces->ThreadId, threadId));
  }
  return fields.Send();
}

}  // namespace didu
