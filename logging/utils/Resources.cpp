// Resource utilities of TQLXLoggerUtils over the blobs compiled into the binary.
#include <diduzedido/rtl/Resources.h>
#include <diduzedido/utils/LoggerUtils.h>

namespace didu {

std::unique_ptr<TStream> TQLXLoggerUtils::GetResourceStream(std::string_view AResourceName) {
  return std::make_unique<TResourceStream>(AResourceName);
}

std::string TQLXLoggerUtils::GetResourceString(std::string_view AResourcename) {
  const std::unique_ptr<TStream> resource = GetResourceStream(AResourcename);
  TStringStream text({}, TEncoding::UTF8);
  text.CopyFrom(*resource, 0);
  return text.DataString();
}

void TQLXLoggerUtils::CreateFileFromResource(const std::string& AFileName, std::string_view AResourceName) {
  // The resource is found first, so a missing one leaves an existing file untouched.
  const std::unique_ptr<TStream> resource = GetResourceStream(AResourceName);
  TFileStream file(AFileName, fm::fmCreate);
  file.CopyFrom(*resource, 0);
}

}  // namespace didu
