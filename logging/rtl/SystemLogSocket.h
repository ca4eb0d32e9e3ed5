// RFC 3164 datagrams to the system log daemon at /dev/log, through a socket of the
// library's own: openlog/syslog(3) would take over the host program's ident and options,
// and a child forked while another thread held glibc's syslog lock would hang on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <diduzedido/rtl/DateTime.h>

#include "rtl/DatagramSend.h"

namespace didu {

// "<PRI>Mmm dd hh:mm:ss AIdent[APid]: " with facility LOG_USER and APriority (0..7);
// ALocalTime gives the stamp, the month in English as RFC 3164 wants it. Control
// characters of AIdent are written as SystemLogDatagram writes them in the message.
std::string SystemLogHeader(int APriority, std::string_view AIdent, long APid, TDateTime ALocalTime);

// AHeader followed by AMessage, every C0 control character of the message (U+0000..U+001F:
// NUL, TAB, LF, CR, ESC, ...) written as its picture U+2400 + code ("␀", "␉", "␊", "␍",
// "␛") and DEL as U+2421 ("␡"), so that the datagram is one line of plain text: a daemon
// would end the line at a NUL, and a LF or CR would let the text forge a line of the log
// file. When that exceeds ALimit bytes, the message is cut at a UTF-8 character boundary
// and "… [N bytes cut]" follows it, N counting the message's bytes left out; the result
// then fits ALimit unless the header and the marker alone do not.
std::string SystemLogDatagram(std::string_view AHeader, std::string_view AMessage, size_t ALimit);

// Sends one message to /dev/log as one datagram, cut to what the socket carries (found by
// trying: a send refused as too large is retried smaller, and the size that passed is
// remembered), waiting for a full queue within ABudget (DatagramSend.h). Failed when no
// daemon takes it. The path is looked up on every send, so a daemon that restarted (or a
// /dev/log that now points elsewhere) is reached at once.
TSendResult SendToSystemLog(int APriority, std::string_view AIdent, std::string_view AMessage, TSendBudget& ABudget);

}  // namespace didu
