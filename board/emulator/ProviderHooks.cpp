#include "board/emulator/ProviderHooks.h"

#include <cstring>

#include "board/VirtualBoard.h"
#include "board/emulator/LinkMap.h"

namespace board {
namespace {

// Length of an instruction 0F xx ModRM [SIB] [displacement] with 32-bit addressing.
uint32_t ModRmLength(const uint8_t* at, uint32_t left) {
  if (left < 3) return 0;
  uint8_t modrm = at[2], mod = modrm >> 6, rm = modrm & 7;
  uint32_t length = 3;
  if (mod != 3 && rm == 4) {
    if (left < 4) return 0;
    if (mod == 0 && (at[3] & 7) == 5) length += 4;
    length++;
  }
  if (mod == 0 && rm == 5) length += 4;
  if (mod == 1) length += 1;
  if (mod == 2) length += 4;
  return length <= left ? length : 0;
}

bool IsMm7Memory(const uint8_t* at, uint32_t left, uint8_t opcode) {
  return left >= 3 && at[0] == 0x0F && at[1] == opcode && ((at[2] >> 3) & 7) == 7 && (at[2] >> 6) != 3;
}

}  // namespace

std::vector<ProviderHooks::Site> ProviderHooks::Scan(const uint8_t* code, uint32_t length, uint32_t address) {
  std::vector<Site> sites;
  for (uint32_t i = 0; i < length; i++) {
    const uint8_t* at = code + i;
    uint32_t left = length - i;
    uint32_t here = address + i;
    if (at[0] == 0xFA) sites.push_back({nullptr, Kind::InterruptsOff, here, 0});
    if (at[0] == 0xFB) {
      sites.push_back({nullptr, Kind::RestoreSti, here, 0});
      if (i >= 2 && (at[-2] & 0xF0) == 0x70 && at[-1] == 0x01) {
        sites.push_back({nullptr, Kind::RestoreBranch, here - 2, static_cast<uint8_t>(at[-2] & 0x0F)});
      }
      if (i >= 6 && at[-6] == 0x0F && (at[-5] & 0xF0) == 0x80) {
        sites.push_back({nullptr, Kind::RestoreBranch, here - 6, static_cast<uint8_t>(at[-5] & 0x0F)});
      }
    }
    if (left >= 2 && at[0] == 0xF3 && at[1] == 0x90) sites.push_back({nullptr, Kind::Pause, here, 0});
    if (IsMm7Memory(at, left, 0x7F)) sites.push_back({nullptr, Kind::Mm7Read, here, 0});
    if (IsMm7Memory(at, left, 0x6F)) {
      if (uint32_t n = ModRmLength(at, left)) {
        sites.push_back({nullptr, Kind::Mm7WriteStart, here, 0});
        sites.push_back({nullptr, Kind::Mm7WriteDone, here + n, 0});
      }
    }
  }
  return sites;
}

bool ProviderHooks::ConditionHolds(uint8_t condition, uint32_t f) {
  bool cf = f & 1, zf = f & 0x40, sf = f & 0x80, of = f & 0x800, pf = f & 4;
  bool holds = false;
  switch (condition >> 1) {
    case 0: holds = of; break;
    case 1: holds = cf; break;
    case 2: holds = zf; break;
    case 3: holds = cf || zf; break;
    case 4: holds = sf; break;
    case 5: holds = pf; break;
    case 6: holds = sf != of; break;
    case 7: holds = zf || sf != of; break;
  }
  return (condition & 1) ? !holds : holds;
}

ProviderHooks::ProviderHooks(GuestCpu& cpu, const LinkMap* map) : cpu_(cpu) {
  const GuestImage& image = cpu.image();
  for (const GuestImageSection& s : image.sections) {
    if (!s.executable || s.size == 0) continue;
    const uint8_t* code = cpu.hostPointer(image.base + s.rva, s.size);
    if (!code) continue;
    for (const Site& site : Scan(code, s.size, image.base + s.rva)) add(site);
  }
  if (map) {
    const std::pair<const char*, Kind> functions[] = {{"MemoryRead8", Kind::FlashRead8},
                                                      {"MemoryRead16", Kind::FlashRead16},
                                                      {"MemoryRead32", Kind::FlashRead32},
                                                      {"MapPhysicalRange", Kind::MapRange}};
    unsigned found = 0;
    for (const auto& [name, kind] : functions) {
      std::optional<uint32_t> at = map->find(name);
      if (!at || !image.contains(*at)) continue;
      add({nullptr, kind, *at, 0});
      found += kind != Kind::MapRange;
    }
    flashReadsTraced_ = found == 3;
  }
  uc_hook h;
  uc_hook_add(cpu.engine(), &h, UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), this, 1, 0, UC_X86_INS_IN);
  uc_hook_add(cpu.engine(), &h, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), this, 1, 0, UC_X86_INS_OUT);
}

void ProviderHooks::add(const Site& site) {
  sites_.push_back(std::make_unique<Site>(site));
  Site* s = sites_.back().get();
  s->owner = this;
  uc_hook h;
  if (uc_hook_add(cpu_.engine(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(&OnSite), s, s->address, s->address) !=
      UC_ERR_OK) {
    throw std::runtime_error("image boot: cannot hook the provider's instructions");
  }
}

unsigned ProviderHooks::count(Kind kind) const {
  unsigned n = 0;
  for (const auto& s : sites_) n += s->kind == kind;
  return n;
}

uint32_t ProviderHooks::OnIn(uc_engine*, uint32_t port, int size, void* user) {
  auto* self = static_cast<ProviderHooks*>(user);
  return self->cpu_.board().portRead(static_cast<uint16_t>(port), static_cast<unsigned>(size));
}

void ProviderHooks::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
  auto* self = static_cast<ProviderHooks*>(user);
  self->cpu_.board().portWrite(static_cast<uint16_t>(port), static_cast<unsigned>(size), value);
}

void ProviderHooks::OnSite(uc_engine*, uint64_t, uint32_t, void* user) {
  auto* site = static_cast<Site*>(user);
  try {
    site->owner->fire(*site);
  } catch (const GuestFault& fault) {
    site->owner->cpu_.defer(fault);
  }
}

void ProviderHooks::fire(const Site& site) {
  VirtualBoard& b = cpu_.board();
  const uint8_t* at = cpu_.hostPointer(site.address, 2);
  auto bytesAre = [&](uint8_t first, int second = -1) {
    return at && at[0] == first && (second < 0 || at[1] == second);
  };
  switch (site.kind) {
    case Kind::InterruptsOff:
      if (bytesAre(0xFA)) b.interruptsOff();
      break;
    case Kind::RestoreBranch: {
      if (!at || !((at[0] & 0xF0) == 0x70 || (at[0] == 0x0F && (at[1] & 0xF0) == 0x80))) break;
      // Taken, the sti is skipped: the saved state had interrupts off.
      bool taken = ConditionHolds(site.condition, cpu_.reg(UC_X86_REG_EFLAGS));
      b.interruptsRestore(taken ? 0 : 0x200);
      stiPending_ = !taken;
      break;
    }
    case Kind::RestoreSti:
      if (!bytesAre(0xFB)) break;
      if (stiPending_) {
        stiPending_ = false;
      } else {
        b.interruptsRestore(0x200);
      }
      break;
    case Kind::Pause:
      if (bytesAre(0xF3, 0x90)) b.cpuPause();
      break;
    case Kind::Mm7Read:
      if (bytesAre(0x0F, 0x7F)) {
        uint64_t value = b.readMm7();
        // MM7 is the mantissa of x87 register 7 (Unicorn 2.0.1 reads and writes it only that way).
        uint8_t fp[10];
        std::memcpy(fp, &value, 8);
        fp[8] = fp[9] = 0xFF;
        uc_reg_write(cpu_.engine(), UC_X86_REG_FP7, fp);
      }
      break;
    case Kind::Mm7WriteStart:
      mm7WritePending_ = bytesAre(0x0F, 0x6F);
      break;
    case Kind::Mm7WriteDone:
      if (mm7WritePending_) {
        mm7WritePending_ = false;
        uint8_t fp[10] = {};
        uc_reg_read(cpu_.engine(), UC_X86_REG_FP7, fp);
        uint64_t value;
        std::memcpy(&value, fp, 8);
        b.writeMm7(value);
      }
      break;
    case Kind::FlashRead8:
    case Kind::FlashRead16:
    case Kind::FlashRead32: {
      uint32_t address = cpu_.arg(cpu_.reg(UC_X86_REG_ESP), 0);
      unsigned width = site.kind == Kind::FlashRead8 ? 1 : site.kind == Kind::FlashRead16 ? 2 : 4;
      if (address >= GuestCpu::FlashBase) b.memoryRead(address, width);
      break;
    }
    case Kind::MapRange: {
      uint32_t esp = cpu_.reg(UC_X86_REG_ESP);
      b.memory().map(cpu_.arg(esp, 0), cpu_.arg(esp, 1));
      break;
    }
  }
}

}  // namespace board
