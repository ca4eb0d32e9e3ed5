/*
 * Opens a stream configuration file for reading and refuses it before reading when it is too
 * large. Also registers the three saver components with reflection, each with its published getter
 * and setter pairs and an owner-taking constructor, so their records can be written and read back.
 */
#include "config/StreamRecords.h"

#include <diduzedido/core/Logger.h>
#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LogTypes.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

std::unique_ptr<TFileStream> OpenStreamConfigurationFile(const std::string& AFileName) {
  // Shared access, so that another open of the same file does not make this one fail; the size is
  // checked before any byte is read.
  auto stream = std::make_unique<TFileStream>(AFileName, fm::fmOpenRead | fm::fmShareDenyNone);
  // The limit is 16 << 20 = 16,777,216 bytes: a file of exactly that size passes, and one byte
  // more throws EReadError naming the file and the limit.
  if (stream->Size() > kMaxStreamFileBytes)
    throw EReadError(
        FormatMessage(messages::SConfigurationFileTooLarge, {AFileName, std::to_string(kMaxStreamFileBytes)}));
  return stream;
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(ConfigurationSavers) {
  using namespace didu;
  using TLoggerSaver = TQLXLoggerSaver;
  using TClassSaver = TQLXLoggerBaseOutputHandlerClassSaver;
  using THandlerSaver = TQLXLoggerBaseOutputHandlerSaver;
  ReflectClass<TLoggerSaver, TComponent>("TQLXLoggerSaver")
      .Published("Logger", &TLoggerSaver::Logger, &TLoggerSaver::SetLogger)
      .Constructor<TComponent*>();
  // Managed is published beside the two names so that LoadHandlerPair can tell a registered
  // handler, looked up by name, from a managed one it must create.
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
