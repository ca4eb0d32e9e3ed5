// A handler's published properties as one component record.
#include <string>
#include <string_view>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Streams.h>

#include "config/HandlerSections.h"
#include "core/ConfigurationSavers.h"
#include "rtl/ComponentStream.h"
#include "rtl/PosixFile.h"

namespace didu {

// Binds a saver to this handler and writes its published properties as one component record;
// LoadConfigurationFromStream reads the same form back through the same kind of saver.
void TQLXLoggerBaseOutputHandler::SaveConfigurationToStream(TStream& AStream) {
  TQLXLoggerBaseOutputHandlerSaver saver;
  saver.SetOutputHandler(this);
  WriteComponent(AStream, saver);
}

void TQLXLoggerBaseOutputHandler::LoadConfigurationFromStream(TStream& AStream) {
  // An empty stream holds no record, so loading returns and leaves the current settings as they
  // are.
  if (AStream.Size() == 0) return;
  TQLXLoggerBaseOutputHandlerSaver saver;
  saver.SetOutputHandler(this);
  ReadComponent(AStream, saver);
}

// Builds the whole record in memory first, then replaces the file's content with those bytes in
// one call.
void TQLXLoggerBaseOutputHandler::SaveConfigurationToFileStream(const std::string& AFile) {
  TMemoryStream record;
  SaveConfigurationToStream(record);
  ReplaceFileContent(AFile, std::string_view(reinterpret_cast<const char*>(record.Memory()), record.Bytes().size()));
}

void TQLXLoggerBaseOutputHandler::LoadConfigurationFromFileStream(const std::string& AFile) {
  LoadConfigurationFromStream(*OpenStreamConfigurationFile(AFile));
}

}  // namespace didu
