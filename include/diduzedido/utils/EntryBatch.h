// Entries handed to a handler together, in the order they were logged: a view of records
// that live elsewhere (an asynchronous handler's queue keeps them), read as the records
// themselves.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>

#include <diduzedido/utils/OutputInformation.h>

namespace didu {

class TQLXLoggerEntryBatch {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TQLXLoggerOutputInformation;
    using difference_type = std::ptrdiff_t;
    using pointer = const TQLXLoggerOutputInformation*;
    using reference = const TQLXLoggerOutputInformation&;

    iterator() noexcept = default;
    explicit iterator(const TQLXLoggerOutputInformation* const* AAt) noexcept : FAt(AAt) {}
    reference operator*() const noexcept { return **FAt; }
    pointer operator->() const noexcept { return *FAt; }
    iterator& operator++() noexcept {
      ++FAt;
      return *this;
    }
    iterator operator++(int) noexcept { return iterator(FAt++); }
    bool operator==(const iterator&) const noexcept = default;

   private:
    const TQLXLoggerOutputInformation* const* FAt = nullptr;
  };

  TQLXLoggerEntryBatch(std::span<const TQLXLoggerOutputInformation* const> AEntries) noexcept  // NOLINT
      : FData(AEntries.data()), FSize(AEntries.size()) {}
  // A batch of one entry.
  TQLXLoggerEntryBatch(const TQLXLoggerOutputInformation& AEntry) noexcept  // NOLINT
      : FSize(1), FOne(&AEntry) {}

  size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  const TQLXLoggerOutputInformation& operator[](size_t AIndex) const noexcept { return *Data()[AIndex]; }
  const TQLXLoggerOutputInformation& front() const noexcept { return *Data()[0]; }
  const TQLXLoggerOutputInformation& back() const noexcept { return *Data()[FSize - 1]; }
  iterator begin() const noexcept { return iterator(Data()); }
  iterator end() const noexcept { return iterator(Data() + FSize); }

 private:
  // Found from the object itself, so that a copy of a batch of one points at its own FOne.
  const TQLXLoggerOutputInformation* const* Data() const noexcept { return FData ? FData : &FOne; }

  const TQLXLoggerOutputInformation* const* FData = nullptr;
  size_t FSize = 0;
  const TQLXLoggerOutputInformation* FOne = nullptr;
};

}  // namespace didu
