// Two fields, one argument: refused at compile time.
#include <diduzedido/DIDUzedidoCore.h>

void Log(didu::TQLXCustomLogger& ALogger) { ALogger.Debug("{} took {:.1f} ms", 12); }
