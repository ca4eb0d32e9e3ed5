// One field, two arguments: {fmt} alone would accept it and drop the second.
#include <diduzedido/DIDUzedidoCore.h>

void Log(didu::TQLXCustomLogger& ALogger) { ALogger.Info("user {} logged in", "ann", 42); }
