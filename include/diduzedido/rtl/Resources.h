// Resources: byte blobs compiled into the binary (see didu_add_resources in
// cmake/DiduResources.cmake) and found by name at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <diduzedido/rtl/Streams.h>

namespace didu {

// Names are matched without regard to ASCII case, as resource names have always been.
// A name registered twice keeps its first blob; the second registration returns false.
bool RegisterResource(std::string_view AName, std::span<const uint8_t> AData);
// Forgets AName if it still refers to AData (a module being unloaded takes its bytes).
void UnregisterResource(std::string_view AName, std::span<const uint8_t> AData);
std::optional<std::span<const uint8_t>> FindResource(std::string_view AName);

// The generated source of each embedded file holds one of these at namespace scope: it
// registers the bytes while the module loads and withdraws them when it unloads.
class TResourceRegistrar {
 public:
  TResourceRegistrar(const char* AName, const char* AData, size_t ASize);
  ~TResourceRegistrar();
  TResourceRegistrar(const TResourceRegistrar&) = delete;
  TResourceRegistrar& operator=(const TResourceRegistrar&) = delete;

 private:
  const char* FName;
  std::span<const uint8_t> FData;
};

// A read-only stream over a registered resource. Writing or resizing raises EWriteError;
// a name that is not registered raises EResNotFound "Resource %s not found".
class TResourceStream : public TStream {
 public:
  explicit TResourceStream(std::string_view AResourceName);

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t ANewSize) override;
  std::span<const uint8_t> Bytes() const noexcept { return FData; }

 private:
  std::span<const uint8_t> FData;
  int64_t FPosition = 0;
};

}  // namespace didu
