// A fresh account without a documents folder: the files the library names by default
// (the text handler's log, the configuration files) still work, while a folder the
// caller names is never made behind its back.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>

#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TScopedEnv;
using test_support::TScratchDir;

class DefaultFolders : public ::testing::Test {
 protected:
  TScratchDir FHome;
  TScopedEnv FHomeVariable{"HOME", FHome.Path().string()};
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", std::nullopt};
  TScopedEnv FConfig{"XDG_CONFIG_HOME", std::nullopt};
  std::string FDefaultName = FHome.File("Documents/didu_handlers_tests");
  TQLXCustomLogger FLogger;

  void SetUp() override {
    FLogger.UnregisterAllOutputHandlers();
    FLogger.SetOutputs({TQLXLoggerOutput::loValue});
  }
};

TEST_F(DefaultFolders, ATextHandlerWithTheDefaultNameWritesItsFirstEntry) {
  FLogger.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>());
  FLogger.Debug("first");
  EXPECT_EQ(ReadFileBytes(FDefaultName + ".log"), "[Value: first]\r\n");
}

TEST_F(DefaultFolders, ConfigurationFilesWithTheDefaultNameAreSaved) {
  FLogger.SaveConfigurationToFile("");
  FLogger.SaveConfigurationToFileStream("");
  EXPECT_TRUE(std::filesystem::is_regular_file(FDefaultName + ".config"));
  EXPECT_TRUE(std::filesystem::is_regular_file(FDefaultName + ".stream.config"));
}

TEST_F(DefaultFolders, AFolderTheCallerNamedIsNotMade) {
  const std::string named = FHome.File("Logs/app.log");
  FLogger.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>(named));
  EXPECT_THROW(FLogger.Debug("lost"), EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(FHome.File("Logs")));
}

}  // namespace
}  // namespace didu
