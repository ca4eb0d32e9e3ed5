// Oversized configuration input is refused with an error that says so, before it is
// handed on: files far larger than any configuration, and strings longer than any
// setting needs.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/Registry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScopedEnv;
using test_support::TScratchDir;

// A file of the given size that takes no room on the disk.
std::string SparseFile(const TScratchDir& ADir, const std::string& AName, std::uintmax_t ASize) {
  const std::string path = ADir.File(AName);
  test_support::WriteFileBytes(path, "[General]\n");
  std::filesystem::resize_file(path, ASize);
  return path;
}

template <class E>
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const E& error) {
    return error.Message();
  }
  return "no error";
}

TEST(InputLimits, ConfigurationFilesBeyondSixteenMegabytesAreRefusedUnread) {
  const TScratchDir dir;
  const std::uintmax_t tooLarge = (std::uintmax_t{16} << 20) + 1;
  const std::string ini = SparseFile(dir, "big.config", tooLarge);
  const std::string stream = SparseFile(dir, "big.stream.config", tooLarge);
  TQLXCustomLogger logger;
  EXPECT_EQ(ErrorOf<EIniFileException>([&] { logger.LoadConfigurationFromFile(nullptr, ini); }),
            "Unable to read " + ini + ". File too large");
  EXPECT_EQ(ErrorOf<EReadError>([&] { logger.LoadConfigurationFromFileStream(nullptr, stream); }),
            "Configuration file \"" + stream + "\" is larger than 16777216 bytes");
  EXPECT_EQ(logger.ManagedOutputHandlers().size(), 1u);
}

TEST(InputLimits, RegistryStringsBeyondTheLimitAreRefusedNamingTheValue) {
  const TScratchDir dir;
  const TScopedEnv store("DIDU_REGISTRY_PATH", dir.File("registry.sqlite3"));
  TQLXCustomLogger saved;
  saved.OutputFormats()->SetTypeFormat(std::string(65537, 't'));
  saved.SaveConfigurationToRegistry("Limits");
  TQLXCustomLogger loaded;
  EXPECT_EQ(ErrorOf<ERegistryException>([&] { loaded.LoadConfigurationFromRegistry(nullptr, "Limits"); }),
            "Value 'TypeFormat' is longer than 65536 bytes");

  saved.OutputFormats()->SetTypeFormat(std::string(65536, 't'));
  saved.SaveConfigurationToRegistry("Limits");
  loaded.LoadConfigurationFromRegistry(nullptr, "Limits");
  EXPECT_EQ(loaded.OutputFormats()->TypeFormat().size(), 65536u);
}

}  // namespace
}  // namespace didu
