// A logger whose entries are captured through OnOutput and whose console handler writes
// into memory instead of the system log.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>

#include "rtl/DebugOutput.h"

namespace didu::test_support {

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() {
    FLogger.OnOutput = [this](TObject*, const TQLXLoggerOutputInformation& AEntry) { FEntries.push_back(AEntry); };
  }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : FEntries) ids.push_back(entry.ID);
    return ids;
  }

  std::vector<std::string> FConsole;
  TScopedDebugOutputSink FSink{[this](std::string_view AMessage) { FConsole.emplace_back(AMessage); }};
  TQLXCustomLogger FLogger;
  std::vector<TQLXLoggerOutputInformation> FEntries;
};

// Reaches the logger's overridable internals.
class TOpenLogger : public TQLXCustomLogger {
 public:
  using TQLXCustomLogger::FindPropertyName;
  using TQLXCustomLogger::ParseOutputFormat;
  using TQLXCustomLogger::ValidateValue;
};

}  // namespace didu::test_support
