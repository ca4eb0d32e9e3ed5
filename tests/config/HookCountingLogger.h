// A logger that counts how often a configuration attaches and detaches its exception hook,
// instead of touching the application.
#pragma once

#include <diduzedido/DIDUzedidoCore.h>

namespace didu::test_support {

class THookCountingLogger : public TQLXCustomLogger {
 public:
  int Attached = 0;
  int Detached = 0;

 protected:
  void CreateApplicationEvents() override { ++Attached; }
  void DestroyApplicationEvents() override { ++Detached; }
};

}  // namespace didu::test_support
