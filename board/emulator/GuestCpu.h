#pragma once
// The IA-32 processor that runs the shipped image: Unicorn 2 in 32-bit protected mode with flat
// segments, and the guest's memory map.
//
// The board's arena (HOBs, pool, the PPIs, the 32-bit tables, the guest stack) is mapped into the
// guest where it lies below 4 GiB, so a pointer into it means the same on both sides; the 16 MiB
// flash is a host copy mapped at 0xFF000000, so a pointer into flash is translated to the copy
// when the board reads through it (hostPointer) and back (guestAddress). Everything else a device may decode goes to the board's memory bus through MMIO
// callbacks; what stays unmapped (below 0xA0000, the stack's guard page) is a fault to touch,
// and a fetch from the thunk range is a call into the board.
#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/emulator/GuestFault.h"
#include "board/emulator/GuestImage.h"

namespace board {

class VirtualBoard;
class LinkMap;

// One argument of a call into the guest: a 32-bit word, or bytes that are first copied onto the
// guest stack and passed by address.
struct GuestArg {
  GuestArg(uint32_t v) : value(v) {}  // NOLINT: words are the common case
  static GuestArg Bytes(std::string b) {
    GuestArg a(0);
    a.bytes = std::move(b);
    a.isBytes = true;
    return a;
  }
  uint32_t value;
  std::string bytes;
  bool isBytes = false;
};

class GuestCpu {
 public:
  static constexpr uint32_t ThunkBase = 0x00010000u;
  static constexpr uint32_t ThunkSlots = 4096;  // 4 bytes apart
  static constexpr uint32_t ReturnAddress = ThunkBase;  // slot 0: back to the board
  static constexpr uint32_t FlashBase = 0xFF000000u;
  static constexpr uint32_t GuardBytes = 4096;
  static constexpr unsigned MaxNesting = 64;
  // A thunk's handler gets ESP as the guest's call left it (pointing at the return address) and
  // returns what goes back in EDX:EAX.
  using ThunkHandler = std::function<uint64_t(uint32_t esp)>;

  GuestCpu(VirtualBoard& board, const GuestImage& image, uint32_t stackBytes, uint64_t budget);
  ~GuestCpu();
  GuestCpu(const GuestCpu&) = delete;
  GuestCpu& operator=(const GuestCpu&) = delete;

  uc_engine* engine() const { return uc_; }
  VirtualBoard& board() const { return board_; }
  const GuestImage& image() const { return image_; }
  void setLinkMap(const LinkMap* map) { map_ = map; }
  const LinkMap* linkMap() const { return map_; }

  uint32_t addThunk(ThunkHandler handler);
  // A host function whose address the board publishes in a shared 32-bit record (the
  // register-access service's table): a guest call to that address runs the handler.
  void addHostEntry(uint32_t address, ThunkHandler handler) { hostEntries_[address] = std::move(handler); }
  bool isThunk(uint32_t address) const {
    return address - ThunkBase < ThunkSlots * 4 && (address & 3) == 0;
  }
  // Calls a guest function with the IA-32 EFIAPI convention (cdecl: arguments pushed right to
  // left, the caller pops them, result in EDX:EAX). Works from inside a thunk's handler too: the
  // interrupted guest state is saved and the call runs below its stack.
  uint64_t call(uint32_t function, const std::vector<GuestArg>& args);
  // Run before the guest runs again (entry, resumption after a thunk).
  void setBeforeRun(std::function<void()> hook) { beforeRun_ = std::move(hook); }

  // Guest memory as the board reads it for a call's arguments: null when [address, address +
  // length) is not all memory (or, for a store, not all writable memory).
  uint8_t* hostPointer(uint32_t address, uint32_t length, bool store = false) const;
  // The same or a BadPointer fault naming `what`.
  uint8_t* checkedPointer(uint32_t address, uint32_t length, bool store, const char* what);
  // The guest address of host memory the guest sees (the arena, the flash copy), if it is such.
  std::optional<uint32_t> guestAddress(const void* host) const;
  uint32_t read32(uint32_t address, const char* what);
  void write32(uint32_t address, uint32_t value, const char* what);
  uint32_t arg(uint32_t esp, unsigned index, const char* what = "an argument") {
    return read32(esp + 4 + 4 * index, what);
  }

  // From a hook or callback: stop the guest with this fault when control is back in the run loop.
  void stop(GuestFaultKind kind, const std::string& what);
  // `inBlock`: a memory access, for which the emulator knows EIP only as that of the first
  // instruction of the block it is in (keeping it exact at every access would cost every store).
  [[noreturn]] void fail(GuestFaultKind kind, const std::string& what, bool inBlock = false);
  // A fault raised inside a hook: it stops the guest and is thrown from the run loop.
  void defer(const GuestFault& fault) {
    if (!pending_) pending_ = fault;
    uc_emu_stop(uc_);
  }
  const std::optional<GuestFault>& fault() const { return fault_; }
  std::string describe(uint32_t eip) const;

  uint32_t reg(int which) const;
  void setReg(int which, uint32_t value);

  uint64_t executed() const { return executed_; }
  // Runs `then` once, when the image next starts a block at `address`. A return address is
  // such a start: the block after a call begins where the callee returns to.
  void onceAt(uint32_t address, std::function<void()> then) {
    onceAt_ = address;
    once_ = std::move(then);
  }
  uint32_t stackTop() const { return stackTop_; }
  uint32_t stackBase() const { return stackBase_; }
  // The deepest the stack went below its top: the lowest stack byte the image wrote (the stack
  // is painted before it runs; every call and push writes at ESP) or the lowest ESP at a call
  // into the board, whichever is deeper.
  uint32_t maxStackBytes() const;
  uint64_t unattributed = 0;
  struct MmioRange;

 private:
  static void OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* user);
  static bool OnInvalid(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* user);
  static void OnInterrupt(uc_engine* uc, uint32_t number, void* user);
  void mapMemory(uint32_t stackBytes);
  void mapMmio(uint64_t from, uint64_t to);
  void run(uint32_t eip);
  [[noreturn]] void failFromError(uc_err error, uint32_t eip);

  VirtualBoard& board_;
  GuestImage image_;
  const LinkMap* map_ = nullptr;
  uc_engine* uc_ = nullptr;
  uint8_t* flash_ = nullptr;  // the host copy of flash
  uint32_t guard_ = 0;
  uint32_t stackBase_ = 0, stackTop_ = 0;
  uint32_t arenaBase_ = 0;
  uint64_t arenaEnd_ = 0;
  std::vector<ThunkHandler> thunks_;
  std::map<uint32_t, ThunkHandler> hostEntries_;
  std::vector<uc_context*> contexts_;
  unsigned depth_ = 0;
  std::function<void()> beforeRun_;
  std::optional<GuestFault> fault_;
  std::optional<GuestFault> pending_;
  uint64_t lastInvalidAddress_ = 0;
  uc_mem_type lastInvalidType_ = UC_MEM_READ;
  uint32_t lastInterrupt_ = 0;
  uint64_t executed_ = 0;
  uint64_t budget_ = 0;
  uint32_t onceAt_ = 0;  // 0: none (no image is placed there)
  std::function<void()> once_;
  uint32_t lowestEsp_ = 0xFFFFFFFFu;
  std::vector<uint16_t> icount_;  // instructions of the block starting at each image offset
  std::vector<uc_hook> hooks_;
  std::vector<std::unique_ptr<MmioRange>> mmio_;
};

}  // namespace board
