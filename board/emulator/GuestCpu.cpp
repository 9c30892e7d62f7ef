/*
 * Runs a 32-bit x86 flash image in a Unicorn engine and connects its memory accesses and outgoing
 * calls to the board. Construction lays out the guest's address space and installs the hooks;
 * after that, call() builds a cdecl frame and run() drives the engine until the guest returns to
 * ReturnAddress. Calls to board functions leave the engine as failed fetches, which run() turns
 * into handler calls before resuming the guest. Hooks record a fault in pending_ and stop the
 * engine, and run() then throws it from ordinary C++ code. The first fault stays in fault_, so
 * later calls throw it again at once.
 */
#include "board/emulator/GuestCpu.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/VirtualBoard.h"
#include "board/emulator/LinkMap.h"
#include "board/flash/FlashDevice.h"

namespace board {
namespace {

// Needs 64 bits: it is the exclusive end of the guest's address space, one past what a uint32_t
// can hold.
constexpr uint64_t FourGiB = uint64_t{1} << 32;
constexpr uint32_t Page = 4096;
constexpr uint8_t StackPaint = 0xA5;
// Below this nothing is decoded on the board's side that the module would reach with a plain
// pointer; it stays unmapped, so that a null pointer is a fault, not a master abort.
constexpr uint32_t FirstDeviceAddress = 0x000A0000u;

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(v));
  return text;
}

// Both work in 64 bits so that rounding up near the top of the address space does not wrap:
// Up(0xFFFFF001) is 0x100000000, while Down gives 0xFFFFF000. An aligned value is left unchanged
// by either.
uint64_t Down(uint64_t v) { return v & ~uint64_t{Page - 1}; }
uint64_t Up(uint64_t v) { return (v + Page - 1) & ~uint64_t{Page - 1}; }

// For errors of the engine's own set-up, which become a plain runtime_error; what the guest does
// wrong is reported as a GuestFault through fail() or stop().
void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw std::runtime_error(std::string("image boot: ") + what + ": " + uc_strerror(error));
}

}  // namespace

const char* GuestFaultName(GuestFaultKind kind) {
  switch (kind) {
    case GuestFaultKind::InvalidOpcode: return "invalid opcode";
    case GuestFaultKind::FetchOutside: return "fetch outside the image";
    case GuestFaultKind::WriteToFlash: return "write to flash";
    case GuestFaultKind::WriteToImage: return "write to the image";
    case GuestFaultKind::StackOverflow: return "stack overflow";
    case GuestFaultKind::Unmapped: return "access to unmapped memory";
    case GuestFaultKind::Exception: return "processor exception";
    case GuestFaultKind::BudgetExceeded: return "instruction budget exceeded";
    case GuestFaultKind::BadPointer: return "bad pointer";
    case GuestFaultKind::BadReturn: return "bad return";
    case GuestFaultKind::Unbridged: return "unbridged call";
  }
  return "fault";
}

GuestCpu::GuestCpu(VirtualBoard& board, const GuestImage& image, uint32_t stackBytes, uint64_t budget)
    : board_(board), image_(image), budget_(budget), icount_(image.size, 0) {
  // mapMemory() subtracts FlashBase from the image's start to find its place in the flash copy, so
  // a lower base would underflow there.
  if (image_.base < FlashBase) throw std::runtime_error("image boot: the image must run in place from flash");
  Check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "cannot start the IA-32 emulator");
  thunks_.push_back(nullptr);  // slot 0 is the return to the board
  try {
    mapMemory(stackBytes);
    uc_hook h;
    // Unicorn takes the end of a hook's range as inclusive, hence the -1. Limiting the hook to the
    // image also keeps OnBlock's index into icount_ in range.
    Check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&OnBlock), this, image_.base,
                      uint64_t{image_.base} + image_.size - 1), "block hook");
    hooks_.push_back(h);
    // A range whose begin (1) is above its end (0) tells Unicorn to call the hook for the whole
    // address space.
    Check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnInvalid), this, 1, 0),
          "memory hook");
    hooks_.push_back(h);
    Check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0), "interrupt hook");
    hooks_.push_back(h);
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the engine and the flash copy
    // are released here. flash_ is still null if the failure came before its mmap.
    uc_close(uc_);
    if (flash_) munmap(flash_, FlashDevice::Size);
    throw;
  }
}

// The engine is closed before the flash copy is unmapped, because its mappings point straight into
// that copy.
GuestCpu::~GuestCpu() {
  for (uc_context* c : contexts_) uc_context_free(c);
  uc_close(uc_);
  if (flash_) munmap(flash_, FlashDevice::Size);
}

void GuestCpu::mapMemory(uint32_t stackBytes) {
  Arena32& arena = board_.arena();
  arenaBase_ = Address32(arena.base());
  arenaEnd_ = uint64_t{arenaBase_} + arena.capacity();
  // The stack and its guard page come from the arena; the guard is left out of the mapping.
  stackBytes = static_cast<uint32_t>(Up(stackBytes));
  // The guard is the lowest page of the block and the stack lies above it, so a stack growing down
  // past stackBase_ runs into the unmapped page.
  auto* block = static_cast<uint8_t*>(arena.allocateHigh(GuardBytes + stackBytes, Page));
  guard_ = Address32(block);
  stackBase_ = guard_ + GuardBytes;
  stackTop_ = stackBase_ + stackBytes;
  std::memset(block + GuardBytes, StackPaint, stackBytes);
  // The arena is mapped in two pieces, below the guard and from the stack base to the arena's end.
  // Guest and host addresses are equal in both, which hostPointer() and guestAddress() rely on.
  Check(uc_mem_map_ptr(uc_, arenaBase_, guard_ - arenaBase_, UC_PROT_READ | UC_PROT_WRITE, arena.base()),
        "cannot map the arena");
  Check(uc_mem_map_ptr(uc_, stackBase_, arenaEnd_ - stackBase_, UC_PROT_READ | UC_PROT_WRITE,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(stackBase_))),
        "cannot map the arena");

  // Flash: a host copy, read-only for the guest, executable where the image is.
  auto* flash = board_.component<FlashDevice>();
  if (!flash) throw std::runtime_error("image boot: the board has no flash");
  void* copy = mmap(nullptr, FlashDevice::Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) throw std::runtime_error("image boot: no memory for the flash copy");
  flash_ = static_cast<uint8_t*>(copy);
  // The copy is taken once, here. The device's contents must not be larger than FlashDevice::Size;
  // if they are shorter, the rest of the anonymous mapping reads as zero.
  std::memcpy(flash_, flash->contents().data(), flash->contents().size());
  // The executable part is widened to whole pages. An image at 0xFFE00400 of 0x1F000 bytes gives
  // codeFrom 0xFFE00000 and codeTo 0xFFE20000, so flash bytes sharing its first or last page are
  // executable too.
  uint64_t codeFrom = Down(image_.base), codeTo = Up(uint64_t{image_.base} + image_.size);
  uint8_t* host = flash_;
  // Unicorn refuses a mapping of size zero, so the pieces before and after the image are mapped
  // only when they exist.
  if (codeFrom > FlashBase) {
    Check(uc_mem_map_ptr(uc_, FlashBase, codeFrom - FlashBase, UC_PROT_READ, host), "cannot map flash");
  }
  Check(uc_mem_map_ptr(uc_, codeFrom, codeTo - codeFrom, UC_PROT_READ | UC_PROT_EXEC, host + (codeFrom - FlashBase)),
        "cannot map the image");
  if (codeTo < FourGiB) {
    Check(uc_mem_map_ptr(uc_, codeTo, FourGiB - codeTo, UC_PROT_READ, host + (codeTo - FlashBase)), "cannot map flash");
  }

  // Device space: everything else from the legacy windows up to flash.
  mapMmio(FirstDeviceAddress, std::min<uint64_t>(arenaBase_, FlashBase));
  // The arena may split device space in two; this is the part between its end and flash.
  if (arenaEnd_ < FlashBase) mapMmio(arenaEnd_, FlashBase);
}

// Unicorn hands the callbacks an offset from the start of the mapped region, so the base is needed
// to rebuild the bus address: base 0xA0000 and offset 0x18000 give 0xB8000.
struct GuestCpu::MmioRange {
  GuestCpu* cpu;
  uint32_t base;
};

namespace {
using MmioRange = GuestCpu::MmioRange;

// Accesses of 1, 2 or 4 bytes reach the board's bus at their own width. A wider one is assembled
// in little-endian order, the word at the lowest address first, and adds one to `unattributed`
// however many words it takes.
uint64_t MmioRead(uc_engine* uc, uint64_t offset, unsigned size, void* user) {
  auto* r = static_cast<MmioRange*>(user);
  VirtualBoard& b = r->cpu->board();
  uint32_t address = static_cast<uint32_t>(r->base + offset);
  if (size == 1 || size == 2 || size == 4) return b.memoryRead(address, size);
  // Nothing the provider issues is this wide: deliver it word by word and count it.
  r->cpu->unattributed++;
  uint64_t value = 0;
  for (unsigned at = 0; at < size; at += 4) value |= uint64_t{b.memoryRead(address + at, 4)} << (8 * at);
  (void)uc;
  return value;
}

void MmioWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* user) {
  auto* r = static_cast<MmioRange*>(user);
  VirtualBoard& b = r->cpu->board();
  uint32_t address = static_cast<uint32_t>(r->base + offset);
  (void)uc;
  if (size == 1 || size == 2 || size == 4) {
    b.memoryWrite(address, size, static_cast<uint32_t>(value));
    return;
  }
  r->cpu->unattributed++;
  // An 8-byte store of 0x1122334455667788 writes 0x55667788 at the address, then 0x11223344 four
  // bytes above.
  for (unsigned at = 0; at < size; at += 4) b.memoryWrite(address + at, 4, static_cast<uint32_t>(value >> (8 * at)));
}
}  // namespace

void GuestCpu::mapMmio(uint64_t from, uint64_t to) {
  if (to <= from) return;
  // Unicorn keeps the raw pointer to the range, so each range is allocated on its own: growing the
  // vector moves the unique_ptrs but not what they point to.
  mmio_.push_back(std::make_unique<MmioRange>(MmioRange{this, static_cast<uint32_t>(from)}));
  Check(uc_mmio_map(uc_, from, to - from, MmioRead, mmio_.back().get(), MmioWrite, mmio_.back().get()),
        "cannot map device space");
}

// The address returned encodes the slot, which run() recovers as (eip - ThunkBase) / 4. Slot 0 is
// taken, so the first handler gets 0x00010004. Nothing is mapped there; the failed fetch is what
// brings control back to run().
uint32_t GuestCpu::addThunk(ThunkHandler handler) {
  if (thunks_.size() >= ThunkSlots) throw std::runtime_error("image boot: out of thunks");
  thunks_.push_back(std::move(handler));
  return ThunkBase + 4 * static_cast<uint32_t>(thunks_.size() - 1);
}

uint32_t GuestCpu::reg(int which) const {
  uint32_t v = 0;
  uc_reg_read(uc_, which, &v);
  return v;
}

void GuestCpu::setReg(int which, uint32_t value) { uc_reg_write(uc_, which, &value); }

// The end is computed in 64 bits, so a length that runs past 4 GiB is refused rather than wrapped.
// A range touching the guard page is refused even if it begins and ends in mapped arena memory,
// and flash is given out for loads only.
uint8_t* GuestCpu::hostPointer(uint32_t address, uint32_t length, bool store) const {
  uint64_t end = uint64_t{address} + length;
  bool inArena = address >= arenaBase_ && end <= arenaEnd_ && !(address < guard_ + GuardBytes && end > guard_);
  if (inArena) return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
  if (!store && address >= FlashBase && end <= FourGiB) return flash_ + (address - FlashBase);
  return nullptr;
}

// Checks the one byte pointed at, not a length; a pointer just past the end of the arena or of the
// flash copy gives nullopt.
std::optional<uint32_t> GuestCpu::guestAddress(const void* host) const {
  auto p = reinterpret_cast<uintptr_t>(host);
  if (!host) return std::nullopt;
  if (p >= arenaBase_ && p < arenaEnd_ && !(p >= guard_ && p < guard_ + GuardBytes)) return static_cast<uint32_t>(p);
  auto f = reinterpret_cast<uintptr_t>(flash_);
  if (p >= f && p - f < FlashDevice::Size) return static_cast<uint32_t>(FlashBase + (p - f));
  return std::nullopt;
}

// Never returns null: fail() throws.
uint8_t* GuestCpu::checkedPointer(uint32_t address, uint32_t length, bool store, const char* what) {
  uint8_t* p = hostPointer(address, length, store);
  if (!p) {
    fail(GuestFaultKind::BadPointer, std::string(what) + " at " + Hex(address) + " (" + std::to_string(length) +
                                         " bytes) is not " + (store ? "writable memory" : "memory"));
  }
  return p;
}

// Copies with memcpy because a guest address need not be aligned.
uint32_t GuestCpu::read32(uint32_t address, const char* what) {
  uint32_t v;
  std::memcpy(&v, checkedPointer(address, 4, false, what), 4);
  return v;
}

void GuestCpu::write32(uint32_t address, uint32_t value, const char* what) {
  std::memcpy(checkedPointer(address, 4, true, what), &value, 4);
}

std::string GuestCpu::describe(uint32_t eip) const {
  std::string text = "EIP " + Hex(eip);
  if (map_) {
    if (auto name = map_->nearest(eip); name && image_.contains(eip)) text += " (" + *name + ")";
  }
  return text;
}

// Does not throw, since it is called from within Unicorn's callbacks. The first pending fault wins
// and later ones are dropped until run() collects it.
void GuestCpu::stop(GuestFaultKind kind, const std::string& what) {
  if (pending_) return;
  uint32_t eip = reg(UC_X86_REG_EIP);
  pending_.emplace(kind, eip, board_.trace().total(),
                   std::string(GuestFaultName(kind)) + ": " + what + " at " + describe(eip) + ", trace row " +
                       std::to_string(board_.trace().total()));
  uc_emu_stop(uc_);
}

// If a fault is already recorded, that one is thrown again and the new kind and text are ignored,
// so the report names the first cause.
void GuestCpu::fail(GuestFaultKind kind, const std::string& what, bool inBlock) {
  if (!fault_) {
    uint32_t eip = reg(UC_X86_REG_EIP);
    fault_.emplace(kind, eip, board_.trace().total(),
                   std::string(GuestFaultName(kind)) + ": " + what + (inBlock ? " in the block at " : " at ") +
                       describe(eip) + ", trace row " +
                       std::to_string(board_.trace().total()));
  }
  throw *fault_;
}

void GuestCpu::OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
  auto* cpu = static_cast<GuestCpu*>(user);
  uint32_t offset = static_cast<uint32_t>(address - cpu->image_.base);
  uint16_t n = cpu->icount_[offset];
  // Zero means the block's length is not known yet. It is asked of Unicorn once per start offset;
  // the fallback of 1 keeps the entry nonzero and the budget advancing.
  if (n == 0) {
    uc_tb tb{};
    n = uc_ctl_request_cache(uc, address, &tb) == UC_ERR_OK && tb.icount ? tb.icount : 1;
    cpu->icount_[offset] = n;
  }
  (void)size;
  // The whole block is counted on entry. With a budget of 1000 and 995 executed, entering an
  // 8-instruction block gives 1003 and stops the guest; reaching exactly 1000 does not.
  cpu->executed_ += n;
  if (address == cpu->onceAt_) {
    // Disarmed and moved out before it runs, so that `then` may itself call onceAt() without its
    // new request being overwritten.
    cpu->onceAt_ = 0;
    std::function<void()> then = std::move(cpu->once_);
    then();
  }
  if (cpu->executed_ > cpu->budget_) {
    cpu->stop(GuestFaultKind::BudgetExceeded, std::to_string(cpu->executed_) + " instructions, the budget is " +
                                                  std::to_string(cpu->budget_));
  }
}

bool GuestCpu::OnInvalid(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* user) {
  auto* cpu = static_cast<GuestCpu*>(user);
  cpu->lastInvalidType_ = type;
  cpu->lastInvalidAddress_ = address;
  // False leaves the access unresolved, so uc_emu_start returns an error. run() either recognises
  // a call into the board or passes the error to failFromError(), which uses the address saved
  // here.
  return false;
}

void GuestCpu::OnInterrupt(uc_engine*, uint32_t number, void* user) {
  auto* cpu = static_cast<GuestCpu*>(user);
  cpu->lastInterrupt_ = number;
  if (number == 6) {
    cpu->stop(GuestFaultKind::InvalidOpcode, "undefined instruction (#UD)");
  } else {
    cpu->stop(GuestFaultKind::Exception, "vector " + std::to_string(number));
  }
}

uint32_t GuestCpu::maxStackBytes() const {
  // lowestEsp_ starts at 0xFFFFFFFF, which is not below the stack's top, so before any handler has
  // run this part is 0.
  uint32_t deepest = lowestEsp_ < stackTop_ ? stackTop_ - lowestEsp_ : 0;
  const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(stackBase_));
  uint32_t untouched = 0;
  while (stackBase_ + untouched < stackTop_ && p[untouched] == StackPaint) untouched++;
  // Counts from the lowest byte that no longer holds the paint. In a 0x4000-byte stack with 0x2C00
  // untouched bytes at the bottom, 0x1400 were used.
  uint32_t written = stackTop_ - stackBase_ - untouched;
  return std::max(deepest, written);
}

uint64_t GuestCpu::call(uint32_t function, const std::vector<GuestArg>& args) {
  if (fault_) throw *fault_;
  if (depth_ >= MaxNesting) fail(GuestFaultKind::BadReturn, "calls nest more than " + std::to_string(MaxNesting) + " deep");
  if (contexts_.size() <= depth_) {
    uc_context* c = nullptr;
    Check(uc_context_alloc(uc_, &c), "cannot save the processor");
    contexts_.push_back(c);
  }
  bool nested = depth_ > 0;
  // Must come before the frame is built, because the registers changed below belong to the guest
  // code that is waiting for its handler to return.
  if (nested) uc_context_save(uc_, contexts_[depth_]);
  uint32_t esp = nested ? reg(UC_X86_REG_ESP) : stackTop_;
  std::vector<uint32_t> words;
  for (const GuestArg& a : args) {
    if (!a.isBytes) {
      words.push_back(a.value);
      continue;
    }
    // Rounds up to whole words with room for the terminating zero: 3 bytes take 4, while 4 bytes
    // take 8.
    esp -= static_cast<uint32_t>((a.bytes.size() + 4) & ~size_t{3});
    std::memcpy(checkedPointer(esp, static_cast<uint32_t>(a.bytes.size() + 1), true, "the guest stack"),
                a.bytes.c_str(), a.bytes.size() + 1);
    words.push_back(esp);
  }
  // Aligned before the words are pushed, so ESP at entry also depends on their number: with two
  // arguments it is 12 below a 16-byte boundary.
  esp &= ~15u;
  // Pushed last to first, so that the first argument ends up just above the return address, where
  // arg(esp, 0) looks for it.
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    esp -= 4;
    write32(esp, *it, "the guest stack");
  }
  esp -= 4;
  write32(esp, ReturnAddress, "the guest stack");
  // A cdecl function pops only its return address and leaves the arguments, so this is the ESP it
  // must come back with.
  uint32_t expected = esp + 4;
  setReg(UC_X86_REG_ESP, esp);
  // Bit 1 of EFLAGS always reads 1 and bit 9 is the interrupt flag, taken from the board. The
  // direction flag is left clear, as the calling convention expects.
  setReg(UC_X86_REG_EFLAGS, 0x2u | (board_.processors().interruptsEnabled() ? 0x200u : 0u));
  depth_++;
  // Brings depth_ back down on a throw from run() or fail() as well as on a normal return.
  struct Unwind {
    unsigned& depth;
    ~Unwind() { depth--; }
  } unwind{depth_};
  run(function);
  // Read before the context is restored, which would put the interrupted code's EAX and EDX back.
  uint64_t result = reg(UC_X86_REG_EAX) | uint64_t{reg(UC_X86_REG_EDX)} << 32;
  if (reg(UC_X86_REG_ESP) != expected) {
    fail(GuestFaultKind::BadReturn, "returned with ESP " + Hex(reg(UC_X86_REG_ESP)) + " where the call left " + Hex(expected));
  }
  if (nested) {
    // depth_ has been raised since the save, so depth_ - 1 is the same slot: a call entered at
    // depth 1 saves in slot 1 and restores from it at depth 2.
    uc_context_restore(uc_, contexts_[depth_ - 1 + 0]);
    // The interrupt flag is the board's: a nested call may have changed it.
    uint32_t flags = reg(UC_X86_REG_EFLAGS);
    flags = (flags & ~0x200u) | (board_.processors().interruptsEnabled() ? 0x200u : 0u);
    setReg(UC_X86_REG_EFLAGS, flags);
  }
  return result;
}

void GuestCpu::run(uint32_t eip) {
  for (;;) {
    if (beforeRun_) beforeRun_();
    uc_err error = uc_emu_start(uc_, eip, ReturnAddress, 0, 0);
    // Looked at before the engine's own result, because a hook that stopped the guest knows the
    // cause better than the error code does.
    if (pending_) {
      fault_ = pending_;
      pending_.reset();
      throw *fault_;
    }
    eip = reg(UC_X86_REG_EIP);
    // Must come before the thunk test: ReturnAddress is itself slot 0, whose empty handler would
    // be reported as an unused thunk.
    if (eip == ReturnAddress && (error == UC_ERR_OK || error == UC_ERR_FETCH_UNMAPPED)) return;
    const ThunkHandler* handler = nullptr;
    if (error == UC_ERR_FETCH_UNMAPPED && isThunk(eip)) {
      uint32_t index = (eip - ThunkBase) / 4;
      if (index >= thunks_.size() || !thunks_[index]) fail(GuestFaultKind::FetchOutside, "a call to an unused thunk " + Hex(eip));
      handler = &thunks_[index];
    } else if (error == UC_ERR_FETCH_UNMAPPED || error == UC_ERR_FETCH_PROT) {
      // The address of a host entry may be unmapped for the guest or mapped without execute
      // permission, so both fetch errors lead here.
      auto it = hostEntries_.find(eip);
      if (it != hostEntries_.end()) handler = &it->second;
    }
    if (handler) {
      uint32_t esp = reg(UC_X86_REG_ESP);
      lowestEsp_ = std::min(lowestEsp_, esp);
      uint64_t result = (*handler)(esp);
      // Set after the handler has run, since a nested call made by it restores the registers on
      // its way out.
      setReg(UC_X86_REG_EAX, static_cast<uint32_t>(result));
      setReg(UC_X86_REG_EDX, static_cast<uint32_t>(result >> 32));
      // Does the work of the guest's `ret`: takes the return address, pops those 4 bytes and
      // leaves the arguments to the caller.
      eip = read32(esp, "the return address");
      setReg(UC_X86_REG_ESP, esp + 4);
      setReg(UC_X86_REG_EIP, eip);
      continue;
    }
    failFromError(error, eip);
  }
}

// Each case ends in fail(), which throws, so none falls through to the next.
void GuestCpu::failFromError(uc_err error, uint32_t eip) {
  uint64_t a = lastInvalidAddress_;
  switch (error) {
    case UC_ERR_INSN_INVALID: {
      std::string bytes = "the bytes there";
      // Both bytes must be readable to be quoted; otherwise the general wording stays.
      if (const uint8_t* p = hostPointer(eip, 2)) {
        char text[32];
        std::snprintf(text, sizeof text, "the bytes %02X %02X", p[0], p[1]);
        bytes = text;
      }
      fail(GuestFaultKind::InvalidOpcode, bytes + " are no instruction");
    }
    case UC_ERR_FETCH_UNMAPPED:
      fail(GuestFaultKind::FetchOutside, "code fetched from " + Hex(eip) + ", where nothing is mapped");
    case UC_ERR_FETCH_PROT:
      fail(GuestFaultKind::FetchOutside, "code fetched from " + Hex(eip) + ", outside the image");
    case UC_ERR_WRITE_PROT:
      // The image lies inside read-only flash, so the two kinds of forbidden store differ only in
      // their address.
      if (image_.contains(static_cast<uint32_t>(a))) fail(GuestFaultKind::WriteToImage, "store to " + Hex(a), true);
      fail(GuestFaultKind::WriteToFlash, "store to " + Hex(a), true);
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED: {
      const char* how = error == UC_ERR_READ_UNMAPPED ? "load from " : "store to ";
      // The guard page is unmapped like any other hole; the address alone tells a stack overflow
      // from a stray access.
      if (a >= guard_ && a < guard_ + GuardBytes) {
        fail(GuestFaultKind::StackOverflow, std::string(how) + Hex(a) + " in the guard page below the " +
                                                std::to_string(stackTop_ - stackBase_) + "-byte stack", true);
      }
      fail(GuestFaultKind::Unmapped, std::string(how) + Hex(a) + ", where nothing is mapped", true);
    }
    case UC_ERR_EXCEPTION:
      fail(GuestFaultKind::Exception, "vector " + std::to_string(lastInterrupt_));
    default:
      fail(GuestFaultKind::Exception, std::string("the emulator stopped: ") + uc_strerror(error));
  }
}

}  // namespace board
