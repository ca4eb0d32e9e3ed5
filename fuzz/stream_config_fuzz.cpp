// Feeds arbitrary bytes to a logger as a component-stream configuration. Loading must
// either work or raise the library's own errors, and whatever it left in the logger must
// save as a stream that a new logger loads without error.
#include <cstddef>
#include <cstdint>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

namespace {

void Require(bool ACondition) {
  if (!ACondition) __builtin_trap();
}

bool Loads(didu::TQLXCustomLogger& ALogger, didu::TStream& AStream) {
  try {
    ALogger.LoadConfigurationFromStream(nullptr, AStream);
    return true;
  } catch (const didu::Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  // Registered handlers give the unmanaged records something to match: one by name, one
  // without; nothing is logged, so no file is ever written.
  didu::TQLXLoggerConsoleOutputHandler named;
  named.SetName("A");
  didu::TQLXLoggerTextOutputHandler unnamed("");
  didu::TQLXCustomLogger logger;
  logger.RegisterOutputHandler(&named);
  logger.RegisterOutputHandler(&unnamed);

  didu::TMemoryStream input;
  input.WriteBuffer(AData, static_cast<int64_t>(ASize));
  if (Loads(logger, input)) Require(input.Position() == input.Size());

  didu::TMemoryStream saved;
  logger.SaveConfigurationToStream(saved);
  didu::TQLXCustomLogger reloaded;
  Require(Loads(reloaded, saved));
  return 0;
}
