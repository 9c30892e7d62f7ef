#include "board/core/Arena32.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace board {

// The first board of a process sits at a fixed address, so that reports and traces of the same
// boot are the same from run to run; later boards take whatever room is left below 4 GiB. The
// executables are linked without PIE, so the kernel starts their heap up to 1 GiB past the end
// of their data, at random: the base lies beyond that, or about one run in a hundred would find
// the heap there and take another address.
constexpr uintptr_t PreferredBase = 0x48000000u;

Arena32::Arena32(size_t capacity) : capacity_(capacity) {
  void* p = mmap(reinterpret_cast<void*>(PreferredBase), capacity, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED || reinterpret_cast<uintptr_t>(p) != PreferredBase) {
    if (p != MAP_FAILED) munmap(p, capacity);
    p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1,
             0);
  }
  if (p == MAP_FAILED) {
    throw std::runtime_error("board: cannot map memory below 4 GiB");
  }
  base_ = static_cast<uint8_t*>(p);
}

Arena32::~Arena32() { munmap(base_, capacity_); }

void* Arena32::allocate(size_t size, size_t alignment) {
  size_t start = (used_ + alignment - 1) & ~(alignment - 1);
  if (start + size > capacity_ - high_) {
    throw std::bad_alloc();
  }
  used_ = start + size;
  std::memset(base_ + start, 0, size);
  return base_ + start;
}

void* Arena32::allocateHigh(size_t size, size_t alignment) {
  if (size > capacity_ - high_) throw std::bad_alloc();
  size_t start = (capacity_ - high_ - size) & ~(alignment - 1);
  if (start < used_) throw std::bad_alloc();
  high_ = capacity_ - start;
  std::memset(base_ + start, 0, size);
  return base_ + start;
}

bool Arena32::contains(const void* p) const {
  auto* b = static_cast<const uint8_t*>(p);
  return b >= base_ && b < base_ + capacity_;
}

uint32_t Address32(const void* p) {
  auto v = reinterpret_cast<uintptr_t>(p);
  if (v > 0xFFFFFFFFu) {
    throw std::logic_error("board: object above 4 GiB cannot be published to the module");
  }
  return static_cast<uint32_t>(v);
}

}  // namespace board
