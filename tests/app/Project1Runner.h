// Starts the real Project1 headless, in its unattended mode, with its configuration home
// in a scratch folder. With RunObservingSystemLog the program runs in private user and
// mount namespaces whose /dev/log leads to a datagram socket of the test, so the test sees
// exactly what the program sends to the system log.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/DatagramListener.h"
#include "support/ScratchDir.h"

namespace didu::test_support {

struct TProject1Run {
  int ExitCode = -1;
  std::string Output;                  // standard output and error
  std::vector<std::string> SystemLog;  // the messages without syslog's header
};

class TProject1Runner {
 public:
  TProject1Runner() { std::filesystem::create_directories(ConfigFolder()); }

  const TScratchDir& Dir() const { return FDir; }
  std::string ConfigFolder() const { return FDir.File("config/Halvorn/QLXSupport/LoggerFile"); }
  // Writes mainlogger.ini; lines are joined with CR LF as a Windows editor would.
  void WriteConfiguration(const std::vector<std::string>& ALines) const {
    std::string text;
    for (const std::string& line : ALines) text += line + "\r\n";
    WriteFileBytes(ConfigFolder() + "/mainlogger.ini", text);
  }

  // AExtraEnvironment: "NAME=value" entries added to the run's usual ones; AArguments:
  // Project1's command line after the program's name.
  TProject1Run Run(const std::vector<std::string>& AExtraEnvironment = {},
                   const std::vector<std::string>& AArguments = {}) const {
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), AExtraEnvironment.begin(), AExtraEnvironment.end());
    std::vector<std::string> command = Command();
    command.insert(command.end(), AArguments.begin(), AArguments.end());
    TChildResult child = RunChild(command, environment);
    return {child.ExitCode, child.Output, {}};
  }

  // Empty when private namespaces are not permitted here; the caller skips then.
  static std::string NamespacesRefused() {
    TChildResult probe = ProbeUnshare("--mount");
    return probe.ExitCode == 0 ? std::string() : probe.Output.empty() ? "refused" : probe.Output;
  }

  TProject1Run RunObservingSystemLog() const {
    const std::string socketPath = FDir.File("log");
    TDatagramListener listener(socketPath);
    // A fresh /dev holding the usual character devices and a /dev/log of our own, and the
    // host's journal hidden, so the debug channel falls back to /dev/log.
    const std::string script =
        "set -e; d=\"$1\"; shift; mkdir -p \"$d\"; mount -t tmpfs tmpfs \"$d\";"
        " if [ -d /run/systemd/journal ]; then mount -t tmpfs tmpfs /run/systemd/journal; fi;"
        " for n in null zero full random urandom; do touch \"$d/$n\"; mount --bind \"/dev/$n\" \"$d/$n\"; done;"
        " ln -s \"$SOCKET\" \"$d/log\"; mount --rbind \"$d\" /dev; exec \"$@\"";
    std::vector<std::string> command = {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                        script,    "sh",     FDir.File("dev")};
    for (const std::string& part : Command()) command.push_back(part);
    std::vector<std::string> environment = Environment();
    environment.push_back("SOCKET=" + socketPath);
    TChildResult child = RunChild(command, environment);
    return {child.ExitCode, child.Output, WithoutSyslogHeaders(listener.Drain())};
  }

 private:
  // The "<priority>Mmm dd hh:mm:ss " header removed from each message.
  static std::vector<std::string> WithoutSyslogHeaders(std::vector<std::string> AMessages) {
    static const std::regex header(R"(^<\d{1,3}>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d )");
    for (std::string& message : AMessages)
      message = std::regex_replace(message, header, "", std::regex_constants::format_first_only);
    return AMessages;
  }

  static std::vector<std::string> Command() { return {"timeout", "60", DIDU_PROJECT1_EXECUTABLE}; }

  std::vector<std::string> Environment() const {
    return {"XDG_CONFIG_HOME=" + FDir.File("config"), "XDG_DOCUMENTS_DIR=" + FDir.File("documents"),
            "QT_QPA_PLATFORM=offscreen", "DIDU_PROJECT1_QUIT_AFTER_MS=150"};
  }

  TScratchDir FDir;
};

}  // namespace didu::test_support
