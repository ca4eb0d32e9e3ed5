#include "rtl/SystemLogSocket.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <limits>

#include "rtl/DatagramSend.h"

namespace didu {
namespace {

constexpr int kFacilityUser = 1 << 3;  // LOG_USER
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kCutEnd = " bytes cut]";

template <class T>
void AppendDecimal(std::string& ATarget, T AValue) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, AValue);
  ATarget.append(digits, result.ptr);
}

void AppendTwoDigits(std::string& ATarget, int AValue, char APad) {
  ATarget += AValue < 10 ? APad : static_cast<char>('0' + AValue / 10);
  ATarget += static_cast<char>('0' + AValue % 10);
}

size_t DecimalWidth(size_t AValue) {
  size_t width = 1;
  for (; AValue >= 10; AValue /= 10) ++width;
  return width;
}

// "… [N bytes cut]", preceded by a blank so that the marker never sticks to a cut word.
size_t MarkerSize(size_t ACut) { return 1 + kEllipsis.size() + 2 + DecimalWidth(ACut) + kCutEnd.size(); }

void AppendMarker(std::string& ATarget, size_t ACut) {
  ATarget.append(1, ' ').append(kEllipsis).append(" [");
  AppendDecimal(ATarget, ACut);
  ATarget.append(kCutEnd);
}

// The C0 controls (U+0000..U+001F) and DEL travel as their pictures, U+2400..U+241F and
// U+2421, three bytes each in UTF-8: a daemon ends the line at a NUL, a LF or CR would
// start a line of the log file that the entry's text forges, and an escape sequence would
// work on the terminal of whoever reads the file.
constexpr size_t kPictureSize = 3;

bool IsControl(char AByte) { return static_cast<unsigned char>(AByte) < 0x20 || AByte == '\x7F'; }

size_t EscapedSize(char AByte) { return IsControl(AByte) ? kPictureSize : 1; }

size_t ControlCount(std::string_view AText) {
  return static_cast<size_t>(std::count_if(AText.begin(), AText.end(), IsControl));
}

void AppendPicture(std::string& ATarget, char AControl) {
  const auto code = static_cast<unsigned char>(AControl == '\x7F' ? 0x21 : AControl);
  const char picture[kPictureSize] = {'\xE2', '\x90', static_cast<char>(0x80 + code)};
  ATarget.append(picture, kPictureSize);
}

void AppendEscaped(std::string& ATarget, std::string_view AText) {
  size_t plain = 0;  // where the bytes not yet appended start
  for (size_t i = 0; i < AText.size(); ++i) {
    if (!IsControl(AText[i])) continue;
    ATarget.append(AText.substr(plain, i - plain));
    AppendPicture(ATarget, AText[i]);
    plain = i + 1;
  }
  ATarget.append(AText.substr(plain));
}

// AEnd, or the start of the UTF-8 character that AEnd would split. Bytes that are not
// UTF-8 are not characters to keep whole: AEnd stays.
size_t CharacterBoundary(std::string_view AText, size_t AEnd) {
  if (AEnd >= AText.size()) return AText.size();
  for (size_t start = AEnd; start > 0 && AEnd - start < 4;) {
    const auto byte = static_cast<unsigned char>(AText[--start]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return start + length > AEnd ? start : AEnd;
  }
  return AEnd;
}

// How many bytes of AMessage fit ABudget once escaped, ending on a character boundary.
size_t FittingPrefix(std::string_view AMessage, size_t ABudget) {
  size_t kept = 0;
  for (size_t used = 0; kept < AMessage.size() && used + EscapedSize(AMessage[kept]) <= ABudget; ++kept)
    used += EscapedSize(AMessage[kept]);
  return CharacterBoundary(AMessage, kept);
}

const sockaddr_un kDevLog{AF_UNIX, "/dev/log"};
constexpr socklen_t kDevLogSize = offsetof(sockaddr_un, sun_path) + sizeof "/dev/log";

// Not connected: each send names /dev/log, so nothing needs reconnecting when the daemon
// restarts.
std::atomic<int> gSocket{-1};
constinit TReceiverState gDaemon;
// The size above which datagrams are cut; lowered when the socket refuses one as too large.
std::atomic<size_t> gLimit{std::numeric_limits<size_t>::max()};

TSendResult SendDatagram(int ASocket, std::string_view ADatagram, TSendBudget& ABudget) {
  iovec bytes{const_cast<char*>(ADatagram.data()), ADatagram.size()};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_un*>(&kDevLog);
  message.msg_namelen = kDevLogSize;
  message.msg_iov = &bytes;
  message.msg_iovlen = 1;
  return SendWithin(ASocket, message, gDaemon, ABudget);
}

// The next size to try after ARefused bytes were too many: a sixteenth less, and no more
// than the socket's send buffer, which bounds a datagram on Linux.
size_t SmallerLimit(int ASocket, size_t ARefused) {
  size_t next = ARefused - ARefused / 16 - 1;
  int buffer = 0;
  socklen_t size = sizeof buffer;
  if (::getsockopt(ASocket, SOL_SOCKET, SO_SNDBUF, &buffer, &size) == 0 && buffer > 0)
    next = std::min(next, static_cast<size_t>(buffer));
  return next;
}

void LowerLimit(size_t ALimit) {
  size_t current = gLimit.load(std::memory_order_relaxed);
  while (ALimit < current && !gLimit.compare_exchange_weak(current, ALimit, std::memory_order_relaxed)) {
  }
}

}  // namespace

std::string SystemLogHeader(int APriority, std::string_view AIdent, long APid, TDateTime ALocalTime) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year, month, day, hour, minute, second, millisecond;
  DecodeDateTime(ALocalTime, year, month, day, hour, minute, second, millisecond);
  std::string header = "<";
  AppendDecimal(header, kFacilityUser | APriority);
  header.append(">").append(kMonths[month - 1]).append(" ");
  AppendTwoDigits(header, day, ' ');
  header += ' ';
  AppendTwoDigits(header, hour, '0');
  header += ':';
  AppendTwoDigits(header, minute, '0');
  header += ':';
  AppendTwoDigits(header, second, '0');
  header.append(" ");
  AppendEscaped(header, AIdent);
  header.append("[");
  AppendDecimal(header, APid);
  header.append("]: ");
  return header;
}

std::string SystemLogDatagram(std::string_view AHeader, std::string_view AMessage, size_t ALimit) {
  const size_t escapedSize = AMessage.size() + ControlCount(AMessage) * (kPictureSize - 1);
  std::string datagram;
  if (AHeader.size() <= ALimit && escapedSize <= ALimit - AHeader.size()) {
    datagram.reserve(AHeader.size() + escapedSize);
    datagram.append(AHeader);
    AppendEscaped(datagram, AMessage);
    return datagram;
  }
  // The marker's count has no more digits than the message's whole size.
  const size_t reserved = AHeader.size() + MarkerSize(AMessage.size());
  const size_t kept = FittingPrefix(AMessage, ALimit > reserved ? ALimit - reserved : 0);
  datagram.reserve(std::max(ALimit, reserved));
  datagram.append(AHeader);
  AppendEscaped(datagram, AMessage.substr(0, kept));
  AppendMarker(datagram, AMessage.size() - kept);
  return datagram;
}

TSendResult SendToSystemLog(int APriority, std::string_view AIdent, std::string_view AMessage, TSendBudget& ABudget) {
  const int socket = SharedDatagramSocket(gSocket);
  if (socket < 0) return TSendResult::Failed;
  const std::string header = SystemLogHeader(APriority, AIdent, static_cast<long>(::getpid()), Now());
  for (size_t limit = gLimit.load(std::memory_order_relaxed);;) {
    const std::string datagram = SystemLogDatagram(header, AMessage, limit);
    if (datagram.size() > limit) return TSendResult::Failed;  // not even the header and the marker fit
    const TSendResult result = SendDatagram(socket, datagram, ABudget);
    if (result != TSendResult::Failed || errno != EMSGSIZE) return result;
    limit = SmallerLimit(socket, datagram.size());
    LowerLimit(limit);
  }
}

}  // namespace didu
