// Expected component-stream bytes, spelled out field by field, so that a test compares
// what the writer produced with bytes it did not produce.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace didu::test_support {

class TRecordBytes {
 public:
  TRecordBytes& Raw(std::string_view AText) {
    FBytes.append(AText);
    return *this;
  }
  TRecordBytes& Byte(uint8_t AByte) {
    FBytes.push_back(static_cast<char>(AByte));
    return *this;
  }
  TRecordBytes& Short(std::string_view AText) { return Byte(static_cast<uint8_t>(AText.size())).Raw(AText); }
  // Little-endian, as every multi-byte integer of a record.
  TRecordBytes& U32(uint32_t AValue) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(AValue >> (8 * i)));
    return *this;
  }
  TRecordBytes& Header(std::string_view AClassName, std::string_view AName = {}) {
    return Raw("TPF0").Short(AClassName).Short(AName);
  }
  // The end of the properties and of the (absent) child components.
  TRecordBytes& End() { return Byte(0).Byte(0); }
  TRecordBytes& True(std::string_view APath) { return Short(APath).Byte(9); }
  TRecordBytes& False(std::string_view APath) { return Short(APath).Byte(8); }
  TRecordBytes& Text(std::string_view APath, std::string_view AValue) { return Short(APath).Byte(6).Short(AValue); }
  TRecordBytes& Ident(std::string_view APath, std::string_view AName) { return Short(APath).Byte(7).Short(AName); }
  TRecordBytes& Set(std::string_view APath, std::initializer_list<std::string_view> ANames) {
    Short(APath).Byte(11);
    for (std::string_view name : ANames) Short(name);
    return Byte(0);
  }
  std::string Take() const { return FBytes; }

 private:
  std::string FBytes;
};

}  // namespace didu::test_support
