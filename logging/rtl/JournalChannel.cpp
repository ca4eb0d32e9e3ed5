#include "rtl/JournalChannel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "rtl/PosixFile.h"

namespace didu {
namespace {

constexpr char kJournalSocket[] = "/run/systemd/journal/socket";
const sockaddr_un kJournalAddress{AF_UNIX, "/run/systemd/journal/socket"};
constexpr socklen_t kJournalAddressSize = offsetof(sockaddr_un, sun_path) + sizeof kJournalSocket;

// Each send names the address, so a journald that restarted on a new socket is reached at
// once.
std::atomic<int> gJournalSocket{-1};
constinit TReceiverState gJournald;

// A field's bytes: the length-prefixed form for a value with a line feed, which would end
// the plain form's value.
void AppendField(std::string& ATarget, std::string_view AName, std::string_view AValue) {
  ATarget.append(AName);
  if (AValue.find('\n') == std::string_view::npos) {
    ATarget.append(1, '=').append(AValue).append(1, '\n');
    return;
  }
  ATarget.append(1, '\n');
  uint64_t size = AValue.size();
  for (int i = 0; i < 8; ++i, size >>= 8) ATarget.append(1, static_cast<char>(size & 0xFF));
  ATarget.append(AValue).append(1, '\n');
}

void AppendFieldUnlessEmpty(std::string& ATarget, std::string_view AName, std::string_view AValue) {
  if (!AValue.empty()) AppendField(ATarget, AName, AValue);
}

// The decimal text of AValue in ABuffer.
template <class T, size_t N>
std::string_view Decimal(T AValue, char (&ABuffer)[N]) {
  const auto result = std::to_chars(ABuffer, ABuffer + N, AValue);
  return std::string_view(ABuffer, static_cast<size_t>(result.ptr - ABuffer));
}

// Room for the fields' names, separators and lengths besides their values.
constexpr size_t kFieldsOverhead = 256;

msghdr ToJournal() {
  msghdr message{};
  message.msg_name = const_cast<sockaddr_un*>(&kJournalAddress);
  message.msg_namelen = kJournalAddressSize;
  return message;
}

// The entry in a memfd, sealed so that journald can map it knowing it will not change, and
// the descriptor passed in an empty datagram; journald reads the entry from it.
TSendResult SendInMemfd(int ASocket, std::string_view ADatagram, TSendBudget& ABudget) {
  const int memory = ::memfd_create("didu-journal-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memory < 0) return TSendResult::Failed;
  TSendResult result = TSendResult::Failed;
  if (WriteAll(memory, ADatagram.data(), ADatagram.size(), nullptr, TSigPipe::Impossible) == 0 &&
      ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof memory)] = {};
    msghdr message = ToJournal();
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof memory);
    std::memcpy(CMSG_DATA(header), &memory, sizeof memory);
    result = SendWithin(ASocket, message, gJournald, ABudget);
  }
  const int error = errno;
  ::close(memory);  // journald holds its own descriptor once the datagram is queued
  errno = error;
  return result;
}

}  // namespace

bool JournalSocketExists() noexcept { return ::access(kJournalSocket, F_OK) == 0; }

std::string JournalNativeEntry(const TDebugEntry& AEntry, std::string_view AIdentifier, uint64_t ADropped) {
  size_t size = kFieldsOverhead + AEntry.Message.size() + AIdentifier.size();
  if (const std::optional<TDebugEntryFields>& pieces = AEntry.Fields)
    size += pieces->Id.size() + pieces->Level.size() + pieces->Name.size() + pieces->Value.size() +
            pieces->Type.size() + pieces->CodeFile.size() + pieces->CodeFunction.size();
  std::string datagram;
  datagram.reserve(size);
  AppendField(datagram, "MESSAGE", AEntry.Message);
  const char priority[] = {static_cast<char>('0' + AEntry.Priority)};
  AppendField(datagram, "PRIORITY", std::string_view(priority, 1));
  AppendField(datagram, "SYSLOG_IDENTIFIER", AIdentifier);
  char number[24];
  if (const std::optional<TDebugEntryFields>& pieces = AEntry.Fields) {
    AppendFieldUnlessEmpty(datagram, "DIDU_ID", pieces->Id);
    AppendFieldUnlessEmpty(datagram, "DIDU_LEVEL", pieces->Level);
    AppendFieldUnlessEmpty(datagram, "DIDU_NAME", pieces->Name);
    AppendFieldUnlessEmpty(datagram, "DIDU_VALUE", pieces->Value);
    AppendFieldUnlessEmpty(datagram, "DIDU_TYPE", pieces->Type);
    AppendField(datagram, "DIDU_INDENT", Decimal(pieces->Indent, number));
    AppendField(datagram, "TID", Decimal(pieces->ThreadId, number));
    if (pieces->CodeLine != 0) {
      AppendField(datagram, "CODE_FILE", pieces->CodeFile);
      AppendField(datagram, "CODE_LINE", Decimal(pieces->CodeLine, number));
      AppendField(datagram, "CODE_FUNC", pieces->CodeFunction);
    }
  }
  if (ADropped != 0) AppendField(datagram, "DIDU_DROPPED", Decimal(ADropped, number));
  return datagram;
}

TSendResult SendToJournal(const TDebugEntry& AEntry, std::string_view AIdentifier, uint64_t ADropped,
                          TSendBudget& ABudget) {
  const int socket = SharedDatagramSocket(gJournalSocket);
  if (socket < 0) return TSendResult::Failed;
  const std::string datagram = JournalNativeEntry(AEntry, AIdentifier, ADropped);
  iovec bytes{const_cast<char*>(datagram.data()), datagram.size()};
  msghdr message = ToJournal();
  message.msg_iov = &bytes;
  message.msg_iovlen = 1;
  const TSendResult result = SendWithin(socket, message, gJournald, ABudget);
  // Beyond what one datagram carries (the socket's send buffer, about 200 KiB by default):
  // the memfd instead, as libsystemd does for EMSGSIZE and ENOBUFS alike.
  if (result == TSendResult::Failed && (errno == EMSGSIZE || errno == ENOBUFS))
    return SendInMemfd(socket, datagram, ABudget);
  return result;
}

}  // namespace didu
