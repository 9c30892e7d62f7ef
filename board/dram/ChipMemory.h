#pragma once
// The graphics chip's own DRAM. Only the low address bits that reach a part of this size are
// decoded, so every offset aliases onto offset modulo the size, the way probes for the fitted
// size see it. Storage is taken page by page on first write; memory never written reads as zero.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace board {

class ChipMemory {
 public:
  // size: a power of two in bytes (anything else is rounded down to one, at least 1 MiB).
  explicit ChipMemory(uint64_t size);

  uint64_t size() const { return size_; }
  uint8_t readByte(uint64_t offset) const;
  void writeByte(uint64_t offset, uint8_t value);
  // Little-endian, `width` bytes (1-4); each byte aliases on its own.
  uint32_t read(uint64_t offset, unsigned width) const;
  void write(uint64_t offset, unsigned width, uint32_t value);
  // Every cell written so far loses what it held: each word reads what `noise` gives for its
  // offset (the charge it settles at).
  template <typename Noise>
  void decayAll(Noise&& noise) {
    for (size_t p = 0; p < pages_.size(); p++) {
      if (!pages_[p]) continue;
      for (uint64_t at = 0; at < PageSize; at += 4) {
        uint32_t value = noise((uint64_t{p} << PageBits) + at);
        std::memcpy(pages_[p]->data() + at, &value, 4);
      }
    }
  }
  // `length` bytes from `offset` on, wrapping at the end of the part.
  void copyOut(uint64_t offset, uint8_t* out, size_t length) const;
  // The aligned word at `offset` (aliased), inline for accesses that skip the buses; what
  // read() and write() do for an aligned 32-bit access.
  uint32_t readWord(uint64_t offset) const {
    uint64_t at = offset & (size_ - 1) & ~uint64_t{3};
    const Page* page = pages_[at >> PageBits].get();
    uint32_t value = 0;
    if (page) std::memcpy(&value, page->data() + (at & (PageSize - 1)), 4);
    return value;
  }
  void writeWord(uint64_t offset, uint32_t value) {
    uint64_t at = offset & (size_ - 1) & ~uint64_t{3};
    Page* page = pages_[at >> PageBits].get();
    if (!page) {
      if (value == 0) return;  // an untaken page reads as zero already
      page = takePage(at);
    }
    std::memcpy(page->data() + (at & (PageSize - 1)), &value, 4);
  }

 private:
  static constexpr unsigned PageBits = 16;
  static constexpr uint64_t PageSize = uint64_t{1} << PageBits;
  using Page = std::array<uint8_t, PageSize>;

  Page* takePage(uint64_t at);

  uint64_t size_;
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace board
