/*
 * Registers the three saver classes with reflection under their C++ names, with TComponent as
 * base. Each published property is bound to its getter and setter, and each class gets a
 * constructor taking an owner component.
 */
#include "core/ConfigurationSavers.h"

#include <diduzedido/core/Logger.h>
#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LogTypes.h>

#include "rtl/BuiltInTypes.h"

// The Logger and OutputHandler properties hold pointers, so their records carry the pointed-to
// object's published properties.
DIDU_REFLECT_BUILT_IN(ConfigurationSavers) {
  using namespace didu;
  using TLoggerSaver = TQLXLoggerSaver;
  using TClassSaver = TQLXLoggerBaseOutputHandlerClassSaver;
  using THandlerSaver = TQLXLoggerBaseOutputHandlerSaver;
  ReflectClass<TLoggerSaver, TComponent>("TQLXLoggerSaver")
      .Published("Logger", &TLoggerSaver::Logger, &TLoggerSaver::SetLogger)
      .Constructor<TComponent*>();
  ReflectClass<TClassSaver, TComponent>("TQLXLoggerBaseOutputHandlerClassSaver")
      .Published("OutputHandlerClassName", &TClassSaver::OutputHandlerClassName,
                 &TClassSaver::SetOutputHandlerClassName)
      .Published("OutputHandlerName", &TClassSaver::OutputHandlerName, &TClassSaver::SetOutputHandlerName)
      .Published("Managed", &TClassSaver::Managed, &TClassSaver::SetManaged)
      .Constructor<TComponent*>();
  ReflectClass<THandlerSaver, TComponent>("TQLXLoggerBaseOutputHandlerSaver")
      .Published("OutputHandler", &THandlerSaver::OutputHandler, &THandlerSaver::SetOutputHandler)
      .Constructor<TComponent*>();
}
