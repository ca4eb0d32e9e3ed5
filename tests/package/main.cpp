// What a consumer sees: the public headers under diduzedido/, the version, none of the
// internals, and the classes the library registers at start-up (a static link would lose
// them without the anchors).
#include <cstdio>
#include <string>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/DIDUzedidoUtils.h>

#if __has_include(<rtl/Values.h>) || __has_include(<DIDUzedidoCore.h>)
#error "headers must be reached through diduzedido/ only"
#endif
#if __has_include(<diduzedido/rtl/Paths.h>) || __has_include(<diduzedido/core/EntryScratch.h>) || \
    __has_include(<rtl/Paths.h>) || __has_include(<core/EntryScratch.h>)
#error "internal headers must not be on a consumer's include path"
#endif
static_assert(DIDU_VERSION_MAJOR >= 2 && DIDU_VERSION_MINOR >= 0 && DIDU_VERSION_PATCH >= 0);

int ParentLibraryAnswer();

int main() {
  if (!didu::GetClass("TComponent") || !didu::GetClass("TQLXLoggerTextOutputHandler")) {
    std::puts("a class registered at start-up is missing: the library's start-up registration was dropped");
    return 1;
  }
  const std::string version = std::to_string(DIDU_VERSION_MAJOR) + "." + std::to_string(DIDU_VERSION_MINOR) + "." +
                              std::to_string(DIDU_VERSION_PATCH);
  didu::TQLXCustomLogger logger;
  if (logger.Version() != version) {
    std::printf("the logger says version %s, the headers %s\n", logger.Version().c_str(), version.c_str());
    return 1;
  }
  if (logger.ManagedOutputHandlers().size() != 1) {
    std::puts("a new logger must start with its console handler");
    return 1;
  }
  std::printf("DIDUzedido %s consumer OK: %s, parent %d\n", version.c_str(), didu::TValue(42).TypeName().c_str(),
              ParentLibraryAnswer());
  return 0;
}
