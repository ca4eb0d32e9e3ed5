// The logger's registry configuration loaded from a store holding arbitrary keys and
// values: each input becomes the values of the logger's key and of subkeys with arbitrary
// names (texts and numbers of any content), then a logger loads it. Loading either works
// or raises one of the library's exceptions; a logger that loaded saves a configuration
// that loads again.
//
// The store lives in memory-backed /dev/shm, one per fuzzing process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/Registry.h"

namespace {

void Require(bool ACondition) {
  if (!ACondition) __builtin_trap();
}

const std::string& StorePath() {
  static const std::string path = "/dev/shm/didu-registry-fuzz-" + std::to_string(::getpid()) + ".sqlite3";
  return path;
}

// Reads the input front to back; running out gives empty texts and zeros.
class TInput {
 public:
  TInput(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
  bool Empty() const noexcept { return FPosition >= FSize; }
  uint8_t Byte() noexcept { return Empty() ? 0 : FData[FPosition++]; }
  std::string Text() {
    const size_t length = Byte() % 48;
    std::string text;
    while (text.size() < length && !Empty()) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  int32_t Number() noexcept {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPosition = 0;
};

// Values the loader asks for by name, so that most inputs reach past the first value.
constexpr std::string_view kKnownNames[] = {"Active",          "ExceptionHandling", "TimeStampOutputMode",
                                            "Filters",         "LogLevelFilters",   "Outputs",
                                            "TimeStampFormat", "LogLevelFormat",    "NameFormat",
                                            "ValueFormat",     "TypeFormat",        "ApplyOutputParameters",
                                            "FileName"};
constexpr std::string_view kKnownKeys[] = {"", "Managed.0.TQLXLoggerTextOutputHandler",
                                           "Managed.1.TQLXLoggerConsoleOutputHandler",
                                           "Unmanaged.0.TQLXLoggerTextOutputHandler.A"};

void Plant(didu::TRegistry& ARegistry, TInput& AInput) {
  while (!AInput.Empty()) {
    const uint8_t choice = AInput.Byte();
    const std::string_view knownKey = kKnownKeys[choice % std::size(kKnownKeys)];
    const std::string key = "\\SOFTWARE\\Fuzz\\" + (choice & 0x80 ? AInput.Text() : std::string(knownKey));
    if (!ARegistry.OpenKey(key, true)) continue;  // names the store refuses
    const uint8_t which = AInput.Byte();
    const std::string name = which & 0x80 ? AInput.Text() : std::string(kKnownNames[which % std::size(kKnownNames)]);
    try {
      if (which & 0x40)
        ARegistry.WriteInteger(name, AInput.Number());
      else
        ARegistry.WriteString(name, AInput.Text());
    } catch (const didu::ERegistryException&) {
      // a value the store cannot hold is no input the loader can meet
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  didu::TRegistry registry(StorePath());
  registry.DeleteKey("\\SOFTWARE\\Fuzz");
  registry.DeleteKey("\\SOFTWARE\\FuzzAgain");
  TInput input(AData, ASize);
  Plant(registry, input);
  ::setenv("DIDU_REGISTRY_PATH", StorePath().c_str(), 1);

  didu::TQLXCustomLogger logger;
  try {
    logger.LoadConfigurationFromRegistry(nullptr, "Fuzz");
  } catch (const didu::Exception&) {
    return 0;  // refused with one of the library's errors: what was applied stays
  }
  logger.SaveConfigurationToRegistry("FuzzAgain");
  didu::TQLXCustomLogger reloaded;
  reloaded.LoadConfigurationFromRegistry(nullptr, "FuzzAgain");
  Require(reloaded.Active() == logger.Active());
  Require(reloaded.OutputFormats()->TypeFormat() == logger.OutputFormats()->TypeFormat());
  return 0;
}
