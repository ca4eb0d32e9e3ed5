// RFC 3164 datagrams to the system log daemon at /dev/log, through a socket of the
// library's own: openlog/syslog(3) would take over the host program's ident and options,
// and a child forked while another thread held glibc's syslog lock would hang on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <diduzedido/rtl/DateTime.h>

namespace didu {

// "<PRI>Mmm dd hh:mm:ss AIdent[APid]: " with facility LOG_USER and APriority (0..7);
// ALocalTime gives the stamp, the month in English as RFC 3164 wants it.
std::string SystemLogHeader(int APriority, std::string_view AIdent, long APid, TDateTime ALocalTime);

// AHeader followed by AMessage, every NUL byte of the message written as U+2400 (a syslog
// daemon would end the line at it). When that exceeds ALimit bytes, the message is cut at
// a UTF-8 character boundary and "… [N bytes cut]" follows it, N counting the message's
// bytes left out; the result then fits ALimit unless the header and the marker alone do not.
std::string SystemLogDatagram(std::string_view AHeader, std::string_view AMessage, size_t ALimit);

// Sends one message to /dev/log as one datagram, cut to what the socket carries (found by
// trying: a send refused as too large is retried smaller, and the size that passed is
// remembered). False when no daemon takes it. The path is looked up on every send, so a
// daemon that restarted (or a /dev/log that now points elsewhere) is reached at once.
bool SendToSystemLog(int APriority, std::string_view AIdent, std::string_view AMessage);

}  // namespace didu
