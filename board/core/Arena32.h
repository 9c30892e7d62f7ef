#pragma once
// Memory below 4 GiB for everything the board publishes to the module: HOBs, pool, PPI structures,
// the services table. Shared records hold 32-bit addresses, so these must fit in 32 bits.
#include <cstddef>
#include <cstdint>

namespace board {

class Arena32 {
 public:
  explicit Arena32(size_t capacity);
  ~Arena32();
  Arena32(const Arena32&) = delete;
  Arena32& operator=(const Arena32&) = delete;

  // Zeroed, 16-byte aligned; throws std::bad_alloc when exhausted.
  void* allocate(size_t size, size_t alignment = 16);
  template <typename T>
  T* make() {
    return new (allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T))) T();
  }
  // The same from the top of the arena down, for what a driver of the board keeps there (the
  // emulator's stack and tables), so that everything the board itself allocates stays at the
  // addresses it has without it.
  void* allocateHigh(size_t size, size_t alignment = 16);
  template <typename T>
  T* makeHigh() {
    return new (allocateHigh(sizeof(T), alignof(T) < 16 ? 16 : alignof(T))) T();
  }
  bool contains(const void* p) const;
  uint8_t* base() const { return base_; }
  size_t capacity() const { return capacity_; }
  size_t used() const { return used_; }

 private:
  uint8_t* base_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  size_t high_ = 0;  // bytes taken from the top
};

uint32_t Address32(const void* p);

}  // namespace board
