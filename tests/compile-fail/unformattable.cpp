// A type with neither a formatter nor a description for reflection.
#include <diduzedido/DIDUzedidoCore.h>

struct TOpaque {
  int Secret;
};

void Log(didu::TQLXCustomLogger& ALogger) { ALogger.Warning("value {}", TOpaque{1}); }
