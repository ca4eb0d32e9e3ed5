// The control: the same calls done right compile, so the failures above are the checks'.
#include <diduzedido/DIDUzedidoCore.h>

void Log(didu::TQLXCustomLogger& ALogger) {
  ALogger.Debug("{} took {:.1f} ms", 12, 3.5);
  ALogger.Info("user {} logged in", "ann");
  ALogger.Warning("{0} {0}", 1);
  ALogger.Error("{:{}}", 1, 8);
}
