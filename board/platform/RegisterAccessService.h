#pragma once
// The platform object that an earlier platform module leaves in slot 2 of the pointer table. At
// byte 0x24F it holds the address of a function table whose entry 3 maps a register request to
// the register's memory-mapped configuration address.
#include <cstdint>

#include "board/core/Arena32.h"

namespace board {

class RegisterAccessService {
 public:
  static constexpr uint32_t ObjectSize = 0x260;
  explicit RegisterAccessService(Arena32& arena);
  // A fresh copy of the object, as the platform leaves it in permanent memory.
  uint32_t relocatedCopy(Arena32& arena) const;
  uint32_t objectAddress() const { return Address32(object_); }

 private:
  uint8_t* object_;
};

}  // namespace board
