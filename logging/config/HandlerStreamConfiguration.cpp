// A handler's published properties as one component record.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>

#include "config/StreamRecords.h"
#include "rtl/ComponentStream.h"
#include "rtl/PosixFile.h"

namespace didu {

void TQLXLoggerBaseOutputHandler::SaveConfigurationToStream(TStream& AStream) {
  TQLXLoggerBaseOutputHandlerSaver saver;
  saver.SetOutputHandler(this);
  WriteComponent(AStream, saver);
}

// A record that fails part way (a damaged capacity after Asynchronous, say) changes nothing:
// the settings it had already applied are put back. A record of the settings would not do
// for that, since it leaves out those at their defaults.
void TQLXLoggerBaseOutputHandler::LoadConfigurationFromStream(TStream& AStream) {
  if (AStream.Size() == 0) return;
  std::vector<std::pair<const TRttiProperty*, TValue>> before;
  for (const TRttiProperty* property : ClassType()->GetProperties())
    if (property->Visibility() == TMemberVisibility::mvPublished && property->IsReadable() && property->IsWritable())
      before.emplace_back(property, property->GetValue(this));
  TQLXLoggerBaseOutputHandlerSaver saver;
  saver.SetOutputHandler(this);
  try {
    ReadComponent(AStream, saver);
  } catch (...) {
    for (const auto& [property, value] : before) property->SetValue(this, value);
    throw;
  }
}

void TQLXLoggerBaseOutputHandler::SaveConfigurationToFileStream(const std::string& AFile) {
  TMemoryStream record;
  SaveConfigurationToStream(record);
  ReplaceFileContent(AFile, std::string_view(reinterpret_cast<const char*>(record.Memory()), record.Bytes().size()));
}

void TQLXLoggerBaseOutputHandler::LoadConfigurationFromFileStream(const std::string& AFile) {
  LoadConfigurationFromStream(*OpenStreamConfigurationFile(AFile));
}

}  // namespace didu
