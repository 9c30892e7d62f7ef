#pragma once
// The image's own IA-32 provider, met where its instructions run: port instructions through
// Unicorn's IN/OUT hooks, and the processor operations Unicorn cannot hook (cli, the sti of a
// restore, pause, movq to and from mm7) through code hooks on the instructions themselves,
// found by scanning the image's code for their opcodes. Each hook checks the bytes at EIP again
// when it fires and then calls the same board function the board provider calls, so that the
// image's trace rows are made where the host build's are.
//
// Two things the image does as plain memory accesses are device accesses for the host build:
// reading flash headers through MemoryRead8/16/32 and handing out flash with MapPhysicalRange.
// With a link map that names those functions, hooks on their entries make the same board calls
// (a row and the clock's cost for each read, the mapping recorded); without one the image reads
// flash as the memory it is, untraced.
#include <cstdint>
#include <memory>
#include <vector>

#include "board/emulator/GuestCpu.h"

namespace board {

class LinkMap;

class ProviderHooks {
 public:
  enum class Kind : uint8_t {
    InterruptsOff,   // cli
    RestoreBranch,   // the conditional jump that skips a restore's sti
    RestoreSti,      // sti
    Pause,           // pause
    Mm7Read,         // movq %mm7, m64
    Mm7WriteStart,   // movq m64, %mm7
    Mm7WriteDone,    // the instruction after it
    FlashRead8, FlashRead16, FlashRead32,  // entries of MemoryRead8/16/32
    MapRange,        // entry of MapPhysicalRange
  };
  struct Site {
    ProviderHooks* owner;
    Kind kind;
    uint32_t address;
    uint8_t condition;  // RestoreBranch: the jump's condition code
  };

  ProviderHooks(GuestCpu& cpu, const LinkMap* map);
  // How many instructions of each kind were found (the report's image.sites).
  unsigned count(Kind kind) const;
  bool flashReadsTraced() const { return flashReadsTraced_; }

  // The byte patterns, for tests: every site in `code`, which starts at `address`.
  static std::vector<Site> Scan(const uint8_t* code, uint32_t length, uint32_t address);
  // Whether a jump with condition code `condition` (the low nibble of Jcc) is taken under EFLAGS.
  static bool ConditionHolds(uint8_t condition, uint32_t eflags);

 private:
  static void OnSite(uc_engine* uc, uint64_t address, uint32_t size, void* user);
  static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* user);
  static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* user);
  void fire(const Site& site);
  void add(const Site& site);

  GuestCpu& cpu_;
  std::vector<std::unique_ptr<Site>> sites_;
  bool stiPending_ = false;
  bool mm7WritePending_ = false;
  bool flashReadsTraced_ = false;
};

}  // namespace board
