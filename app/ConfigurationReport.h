// What Project1's configuration file made of its logger, told on standard output when the
// program is started with --describe-configuration: whether there is a file, each handler
// it added, and whether the Debug entry can still be written. scripts/run.sh shows it, so
// that no script has to read the INI file on the logger's behalf. Only what the logger
// shows of itself is told: a section naming a class that is no handler adds nothing, and
// the logger keeps no trace of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/Classes.h>

namespace didu {

inline constexpr std::string_view kDescribeConfigurationOption = "--describe-configuration";

// One phrase per handler: its kind, its name when it has one, and where it writes, as in
// `a text handler writing to /home/me/Project1.log`.
std::string DescribeHandler(const TQLXLoggerBaseOutputHandler& AHandler);

// The report, one line each, on AFile once loading it into ALogger is over: the logger's
// managed handlers from AFirstAdded on came from the file. ALoaded is false when the load
// stopped at an error, which leaves Project1 without its entry.
std::string DescribeConfiguration(const std::string& AFile, const TQLXCustomLogger& ALogger, size_t AFirstAdded,
                                  bool ALoaded);

// ALogger.LoadConfigurationFromFile(AOwner, AFile), then the report on standard output when
// the command line asks for it, also when the load fails (the error passes on afterwards).
void LoadConfigurationAndReport(TQLXCustomLogger& ALogger, TComponent* AOwner, const std::string& AFile);

}  // namespace didu
