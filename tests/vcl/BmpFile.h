// Reading back the BMP files the window-system layer writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

namespace didu::test_support {

inline QImage DecodeBmp(const std::vector<uint8_t>& ABytes) {
  return QImage::fromData(ABytes.data(), static_cast<int>(ABytes.size()), "BMP");
}

// The bytes between "#BEGINPIC#" and "#ENDPIC#" in a rendered entry piece (the value
// format puts its own text around them); fails the test unless there is exactly one such
// payload of uppercase hexadecimal pairs.
inline std::vector<uint8_t> DecodePictureHex(std::string_view AText) {
  constexpr std::string_view begin = "#BEGINPIC#";
  constexpr std::string_view end = "#ENDPIC#";
  std::vector<uint8_t> bytes;
  const size_t first = AText.find(begin);
  const size_t last = AText.rfind(end);
  if (first == std::string_view::npos || last == std::string_view::npos || last < first + begin.size() ||
      AText.find(begin, first + 1) != std::string_view::npos) {
    ADD_FAILURE() << "not one picture payload: " << AText.substr(0, 80);
    return bytes;
  }
  AText = AText.substr(first, last + end.size() - first);
  const std::string_view hex = AText.substr(begin.size(), AText.size() - begin.size() - end.size());
  if (hex.size() % 2 != 0) ADD_FAILURE() << "odd number of hexadecimal digits";
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    ADD_FAILURE() << "not an uppercase hexadecimal digit: " << c;
    return 0;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

}  // namespace didu::test_support
