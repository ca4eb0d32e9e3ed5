// Links against the installed library and checks that classes registered at start-up
// inside the library are present, which a static link would lose without the anchors.
#include <diduzedido/DIDUzedidoUtils.h>

#include <cstdio>

int main() {
  if (!didu::GetClass("TComponent")) {
    std::puts("TComponent is not registered: the library's start-up registration was dropped");
    return 1;
  }
  std::printf("DIDUzedido consumer OK: %s\n", didu::TValue(42).TypeName().c_str());
  return 0;
}
