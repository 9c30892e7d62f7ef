#include "support/Seeds.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "board/flash/BootScreenVolumes.h"
#include "board/flash/BuiltinLogo.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/VirtualBoard.h"
#include "board/core/TraceCsv.h"
#include "tests/support/CraftedPe.h"

namespace fuzzsupport {
namespace {

// Little-endian appenders in the order the harnesses read.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint8_t x) { v.push_back(x); return *this; }
  // Low byte first, as ByteReader::u16 takes it: 0x1234 is appended as 34 12. u32 does the same
  // with its halves.
  Bytes& u16(uint16_t x) { return u8(static_cast<uint8_t>(x)).u8(static_cast<uint8_t>(x >> 8)); }
  Bytes& u32(uint32_t x) { return u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(x >> 16)); }
  Bytes& raw(const std::vector<uint8_t>& b) { v.insert(v.end(), b.begin(), b.end()); return *this; }
  // One length byte, then the characters without a terminator: "status" becomes 06 and six
  // characters. Strings must stay under 256 characters, because the length is cut to eight bits
  // while the characters are all appended.
  Bytes& text(const char* s) { size_t n = std::strlen(s); u8(static_cast<uint8_t>(n)); v.insert(v.end(), s, s + n); return *this; }
};

// Erased flash is what the harness leaves around the bytes anyway.
std::vector<uint8_t> TrimErased(std::vector<uint8_t> volume) {
  while (!volume.empty() && volume.back() == board::ErasedByte) volume.pop_back();
  // Only the tail is dropped, so the offsets of everything before it still hold; a volume of
  // nothing but erased bytes comes back empty.
  return volume;
}

std::vector<uint8_t> StripFile(const board::RgbImage& picture, unsigned strip, bool rawFirst,
                               bool extended) {
  board::FfsFileLayout file;
  file.name = LogoStripTable[strip].FileName;
  std::vector<uint8_t> stream = board::EncodeLzma(board::LogoStripContent(picture, strip));
  std::vector<uint8_t> guided = board::GuidDefinedSection(
      LzmaSectionGuid, stream, EFI_GUIDED_SECTION_PROCESSING_REQUIRED, extended);
  // The raw section in front makes the lookup step over a section of another type before it
  // reaches the GUID-defined one.
  if (rawFirst) {
    std::vector<uint8_t> raw = board::RawSection(std::vector<uint8_t>{1, 2, 3});
    file.body = board::JoinSections({raw, guided});
  } else {
    file.body = guided;
  }
  return board::BuildFfsFile(file);
}

// u16 logo slot, u32 main slot, u32 logo length, u8 first strip, logo bytes, main bytes.
std::vector<uint8_t> FlashInput(uint16_t logoSlot, uint32_t mainSlot, uint8_t firstStrip,
                                const std::vector<uint8_t>& logo, const std::vector<uint8_t>& main) {
  // The logo's size goes in front because the harness uses it to split the two runs of bytes; the
  // main bytes have no length and must come last. The vector is copied out before the temporary
  // Bytes is destroyed.
  return Bytes().u16(logoSlot).u32(mainSlot).u32(static_cast<uint32_t>(logo.size())).u8(firstStrip)
      .raw(logo).raw(main).v;
}

std::vector<Seed> FlashSeeds() {
  board::RgbImage picture = board::BuiltinLogoPicture();
  std::vector<uint8_t> main = TrimErased(board::BuiltinMainVolume());
  // The board's own main volume sits at 0xFF130000, its FileSystemGuid 0xF01 steps into the window.
  constexpr uint32_t BoardMainSlot = (0xFF130010u - MAIN_FIRMWARE_WINDOW_START) / FLASH_SCAN_STEP;

  board::FirmwareVolumeBuilder checked(board::FileSystem::Ffs2);
  // Three strips are as many as the harness draws for one input, so a start at strip 0 finds each
  // one it asks for.
  for (unsigned strip = 0; strip < 3; strip++) checked.addFileBytes(StripFile(picture, strip, false, false));
  checked.addFileBytes(board::LogoFingerprintFile({board::BuiltinDefaultLogoCheck(), true}));

  board::FirmwareVolumeBuilder unchecked(board::FileSystem::Ffs2);
  unchecked.addFileBytes(board::LogoFingerprintFile({0, false}));
  // The volume holds strips 10 and 11 only, so the seed below must name 10 as its first strip: the
  // harness stops at the first strip that fails, and a start at 0 would decode neither.
  unchecked.addFileBytes(StripFile(picture, 10, true, false));
  unchecked.addFileBytes(StripFile(picture, 11, false, true));

  // The harness places the bytes one step before the slot's position, so slot 0xF01 puts the main
  // volume's first byte at 0xFF130000, 16 bytes ahead of its FileSystemGuid.
  return {
      {"fuzz_flash", "checked-fingerprint-three-strips",
       FlashInput(0, BoardMainSlot, 0, TrimErased(checked.build()), main)},
      {"fuzz_flash", "unchecked-raw-first-extended-form",
       FlashInput(0x40, 0, 10, TrimErased(unchecked.build()), {})},
      {"fuzz_flash", "main-volume-only", FlashInput(0, 0x1234, 0, {}, main)},
  };
}

// Per variable: u8 stored, u16 size, u8 patch count, (u16 offset, u8 value) patches.
Bytes& Variable(Bytes& b, bool stored, uint16_t size,
                std::initializer_list<std::pair<uint16_t, uint8_t>> patches = {}) {
  // The harness takes the patch count modulo 33, so a variable can have at most 32 patches; 33
  // would read as none and the patches would be taken for the next variable.
  b.u8(stored ? 1 : 0).u16(size).u8(static_cast<uint8_t>(patches.size()));
  for (const auto& [offset, value] : patches) b.u16(offset).u8(value);
  return b;
}

std::vector<Seed> PolicySeeds() {
  std::vector<Seed> seeds;
  for (uint8_t board : {0, 1, 2}) {
    Bytes b;
    // The first byte picks the board: 0 matching fingerprint, 1 mismatching, 2 no variable
    // service. With no patches, the variables keep the default contents, cut or zero-filled to the
    // given size.
    b.u8(board).u8(0);
    Variable(b, true, 3803);
    Variable(b, true, 82);
    Variable(b, true, 556);
    seeds.push_back({"fuzz_policy", "defaults-board-" + std::to_string(board), b.v});
  }
  Bytes colours;
  colours.u8(0).u8(0);
  // Bytes 8 and 9 have their high halves set to show that only the low ones count: 0x1F gives ink
  // 0xF and 0xF2 gives background 2, so the harness accepts the attribute 0xF2.
  Variable(colours, true, 3803, {{8, 0x1F}, {9, 0xF2}, {11, 0}, {320, 0}});
  Variable(colours, true, 82, {{81, 0}});
  // One byte more than the size used in the default seeds.
  Variable(colours, true, 557);
  seeds.push_back({"fuzz_policy", "colours-line-off-intel-too-large", colours.v});
  Bytes shortSetup;
  shortSetup.u8(1).u8(0);
  Variable(shortSetup, true, 3801);
  // A variable that is not stored still needs its size and patch count, because the harness reads
  // them before it acts on the stored flag.
  Variable(shortSetup, false, 82);
  Variable(shortSetup, true, 100, {{99, 1}});
  seeds.push_back({"fuzz_policy", "short-setup-no-quorvin", shortSetup.v});
  Bytes failing;
  // The input ends after the flags byte, whose bit 0 makes the reads fail. The reader then
  // supplies zeros, so the three variables are removed rather than stored.
  failing.u8(0).u8(1);
  seeds.push_back({"fuzz_policy", "every-read-fails", failing.v});
  return seeds;
}

std::vector<Seed> ConsoleSeeds() {
  Bytes text;
  text.u8(4).u8(0).u8(38).u8(0xF0).text("  System Initializing.. ");
  text.u8(4).u8(120).u8(39).u8(0x1F).text("ABCDEFGHIJ");
  // The character is written bare here; text("Z") would put a length byte before it and shift
  // everything that follows.
  text.u8(2).u8(127).u8(39).u8(0x8F).u8('Z');
  text.u8(5).u8(38).text("status");
  text.u8(3).u8(10);
  text.u8(1).u8(1);
  Bytes moved;
  moved.u8(6).u8(2).u8(4).u8(5).u8(5).u8(0xF0).text("moved");
  moved.u8(8).u8(0).u8(4).u8(0).u8(0).u8(0x07).text("after a bus reset");
  moved.u8(8).u8(1).u8(5).u8(1).text("after renumbering");
  moved.u8(7).u32(0xFFFFF000u).u8(2).u8(0).u8(0).u8(0xF0).u8('X');
  Bytes clear;
  clear.u8(0).u8(1).u8(2).u8(1).u8(0).text("");
  return {{"fuzz_console", "strings-and-cells", text.v},
          {"fuzz_console", "placement-reset-renumber", moved.v},
          {"fuzz_console", "clear-and-cursor", clear.v}};
}

std::vector<Seed> CheckpointSeeds() {
  Bytes progress;
  // One leading byte, then records of nine bytes each: a u8 and two u32. This seed has four
  // records, 37 bytes in all.
  progress.u8(0x0F);
  progress.u8(0).u32(1).u32(0x03020000u);
  progress.u8(0).u32(0x80000001u).u32(0x00051005u);
  progress.u8(0).u32(1).u32(0x03038003u);
  progress.u8(0).u32(1).u32(0x00051004u);
  Bytes others;
  others.u8(0xF0);
  others.u8(0).u32(2).u32(0x00051009u);
  others.u8(0).u32(3).u32(0x00000100u);
  others.u8(1).u32(2).u32(0x000000ABu);
  others.u8(2).u32(1).u32(0x03041000u);
  others.u8(0x7B).u32(1).u32(0x030F100Bu);
  return {{"fuzz_checkpoint", "progress-codes", progress.v},
          {"fuzz_checkpoint", "error-debug-reset-renumber", others.v}};
}

// A strip's section in both header forms, and one whose stream is cut short.
std::vector<Seed> LzmaSectionSeeds() {
  std::vector<uint8_t> content = board::LogoStripContent(board::BuiltinLogoPicture(), 5);
  std::vector<uint8_t> stream = board::EncodeLzma(content);
  std::vector<uint8_t> normal = board::GuidDefinedSection(LzmaSectionGuid, stream);
  std::vector<uint8_t> extended = board::GuidDefinedSection(
      LzmaSectionGuid, stream, EFI_GUIDED_SECTION_PROCESSING_REQUIRED, true);
  // The stream is halved before the section is built around it, so the section header itself stays
  // whole and the decoder is what meets the missing data.
  std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  return {{"fuzz_lzma_section", "strip-section", normal},
          {"fuzz_lzma_section", "strip-section-extended-form", extended},
          {"fuzz_lzma_section", "stream-cut-short", board::GuidDefinedSection(LzmaSectionGuid, cut)}};
}

// The memory phase's header: revision, flags, more flags, strap, latency, read stall
// (fuzz/fuzz_dram.cpp).
constexpr uint8_t KeysAcknowledged = 0x01, StartsComplete = 0x02, EngineFinishes = 0x04,
                  EnginePasses = 0x08, MemoryRunning = 0x10, ChipReady = 0x20, PhasePasses = 0x40;
// Every flag but MemoryRunning, 0x6F in all, which is what makes the seeds using it cold starts.
constexpr uint8_t WorkingController =
    KeysAcknowledged | StartsComplete | EngineFinishes | EnginePasses | ChipReady | PhasePasses;
constexpr uint8_t CalibrateEarlyDelay = 0x01;
// The size field starts at bit 1, above CalibrateEarlyDelay, so the value 2 is stored as 0x04 and
// both fit in one byte.
constexpr uint8_t Size256MiB = 2 << 1;
constexpr uint32_t StrapDramTypeBit = 0x01000000u;  // DDR2 (class 20), parameter set B (class 40)

Bytes DramHeader(uint8_t revision, uint8_t flags, uint8_t more, uint32_t strap, uint16_t latency = 0,
                 uint8_t stall = 0) {
  // Ten bytes in all; whatever a seed appends after them is read as what follows the header.
  return Bytes().u8(revision).u8(flags).u8(more).u32(strap).u16(latency).u8(stall);
}

// A warm chip of each class, cold chips that answer like working controllers, keys never
// acknowledged, an engine that never finishes, a record that holds one answer for good, and the
// phase of many short waits that once outlasted its deadline.
std::vector<Seed> DramSeeds() {
  constexpr uint8_t Warm = MemoryRunning | ChipReady;
  Bytes heldZero = DramHeader(0x30, WorkingController, Size256MiB, 0);
  // The only seed here that goes on past the header, with one record of nine bytes.
  heldZero.u16(40).u8(0).u32(0).u16(0xFFFF);
  return {
      {"fuzz_dram", "warm-early", DramHeader(0x10, Warm, 0, 0).v},
      {"fuzz_dram", "warm-class20", DramHeader(0x30, Warm, 0, 0).v},
      {"fuzz_dram", "warm-class40", DramHeader(0x40, Warm, 0, 0).v},
      {"fuzz_dram", "cold-early-calibrated", DramHeader(0x08, WorkingController, CalibrateEarlyDelay, 0, 3).v},
      {"fuzz_dram", "cold-early-uncalibrated", DramHeader(0x15, WorkingController, 0, 0).v},
      {"fuzz_dram", "cold-class20-ddr3", DramHeader(0x30, WorkingController, Size256MiB, 0, 2).v},
      {"fuzz_dram", "cold-class20-ddr2", DramHeader(0x21, WorkingController, Size256MiB, StrapDramTypeBit).v},
      {"fuzz_dram", "cold-class40-direct", DramHeader(0x40, WorkingController, Size256MiB, 0, 2).v},
      {"fuzz_dram", "cold-class40-calibrated", DramHeader(0x41, WorkingController, Size256MiB, StrapDramTypeBit).v},
      {"fuzz_dram", "keys-never-acknowledged", DramHeader(0x40, WorkingController & ~KeysAcknowledged, 0, 0).v},
      {"fuzz_dram", "engine-never-finishes", DramHeader(0x30, WorkingController & ~EngineFinishes, Size256MiB, 0).v},
      {"fuzz_dram", "engine-never-finishes-slow-reads",
       DramHeader(0x41, WorkingController & ~EngineFinishes, Size256MiB, StrapDramTypeBit, 0, 250).v},
      {"fuzz_dram", "answer-held-at-zero", heldZero.v},
      // Thousands of engine runs, each done at its 52nd read of 20 us: no single wait reaches
      // its stride, so only the phase's own count of unmet attempts reads the clock.
      {"fuzz_dram", "many-short-waits-slow-reads", DramHeader(0x30, WorkingController, 0, 0, 51, 255).v},
  };
}


std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// Every kind of setting, as numbers, strings and switches; an empty object; one the board
// refuses to build from (a hex string past what the setting holds is still refused by the reader).
std::vector<Seed> ConfigSeeds() {
  return {
      {"fuzz_config", "kinds",
       Text(R"({"ppi.mp": "late", "pei.memory_discovered": 1, "pei.hob_space": "0x20000", "cpu.aps": 7,
"acpi.decode": true, "pcd.23": "0x90000000", "pcd_fixed.23": false, "chip.revision": "0x30",
"pci.graphics": "unplugged", "chip.dram_mb": "256", "chip.fault": "engine-stuck", "dram.seed": 3,
"flash.fingerprint": "unchecked", "flash.logo": "absent", "var.Setup": "present", "var.Setup.size": 4000,
"var.Setup.8": "0x0F"})")},
      {"fuzz_config", "empty", Text("{}\n")},
      {"fuzz_config", "widest-numbers", Text(R"({"pcd.7": 18446744073709551615, "pcd.8": "0xFFFFFFFFFFFFFFFF"})")},
      {"fuzz_config", "names-a-file", Text(R"({"dram.eye": "eye.json", "flash.main": "main.fv"})")},
  };
}

// The documented eye over the default eye, and its class-20 part over a seeded one.
std::vector<Seed> EyeSeeds() {
  const std::string documented = R"({
  "class40": {
    "data_delay": [{"windows": [["0x48", "0x4C"]], "margins": {"0x48": 3, "0x49": 5}},
                   {"windows": [[72, 90]], "soft": 1}],
    "clock_delay": {"windows": [[5, 16], [28, 28]]}
  },
  "early": {"delay": {"windows": [[20, 40]], "soft": 2}}
})";
  const std::string class20 = R"({"class20": {
  "phase": {"windows": [[30, 50]], "soft": 1, "exact": [38, 44], "locks_at_enable": 1},
  "phase_b": {"windows": [[20, 32]]},
  "phase_offset": {"windows": [[14, 22]], "values": {"16": 65280}},
  "lane_delay": {"settings": [{"setting": 8, "selector": 0, "lanes": [{"windows": [[26, 54]], "soft": 1},
                                                                     {"windows": [[29, 53]], "soft": 1}]}]},
  "bit_deskew": {"skew": [0, 1, -1, 0, 2, 0, -1, 1, 1, 0, 0, -2, 1, 0, 2, -1]},
  "delay_group": [{"windows": [[0, 8]]}, {"windows": [[0, 9]]}]
}})";
  return {
      {"fuzz_eye", "documented-over-default", Bytes().u8(0).raw(Text(documented)).v},
      {"fuzz_eye", "class20-over-seed-5", Bytes().u8(5).raw(Text(class20)).v},
  };
}

// The tests' small image laid out as the firmware build lays out the module, packed in place and
// without a place, and one whose block names a second address.
std::vector<Seed> PeSeeds() {
  using testsupport::CraftedPe;
  CraftedPe twoAddresses;
  twoAddresses.lastEntry = 0x3000 | (CraftedPe::Text + 0x0C);
  return {
      {"fuzz_pe", "crafted-at-0x820000", Bytes().u32(0x00820000 | 1).raw(CraftedPe{}.bytes()).v},
      {"fuzz_pe", "crafted-no-place", Bytes().u32(0).raw(CraftedPe{}.bytes()).v},
      {"fuzz_pe", "two-addresses-high", Bytes().u32(0xFFF00000u | 1).raw(twoAddresses.bytes()).v},
  };
}

// The first rows of a default boot (the BARs and indexes that explain learns from, the first
// VGA, chip-window and timer accesses), a slice from the middle that starts without them, both
// ending in their end rows, and the first rows gzip-compressed.
std::vector<Seed> TraceSeeds() {
  board::VirtualBoard b;
  b.boot();
  const std::vector<board::TraceEntry>& entries = b.trace().entries();
  auto rows = [&](size_t first, size_t count) {
    std::string text(board::TraceCsvHeader);
    char row[board::TraceCsvRowMax + 16];
    count = std::min(count, entries.size() - std::min(first, entries.size()));
    for (size_t i = first; i < first + count; i++) text.append(row, board::FormatTraceRow(row, i, entries[i]));
    text.append(row, board::FormatTraceEnd(row, first + count, count));
    return Text(text);
  };
  std::vector<uint8_t> start = rows(0, 2000);
  uLongf room = compressBound(static_cast<uLong>(start.size())) + 32;
  std::vector<uint8_t> packed(room);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = start.data();
  z.avail_in = static_cast<uInt>(start.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  // u8 flags, u32 --from, u32 --to, the file.
  return {
      {"fuzz_trace", "boot-start", Bytes().u8(0).u32(0).u32(0).raw(start).v},
      {"fuzz_trace", "boot-start-gzip-from-to", Bytes().u8(3).u32(100).u32(1500).raw(packed).v},
      {"fuzz_trace", "boot-middle-only-chip", Bytes().u8(3 << 2).u32(0).u32(0).raw(rows(entries.size() / 2, 1500)).v},
  };
}

}  // namespace

std::vector<Seed> AllSeeds() {
  std::vector<Seed> all;
  for (auto* family : {FlashSeeds, PolicySeeds, ConsoleSeeds, CheckpointSeeds, LzmaSectionSeeds, DramSeeds, ConfigSeeds, EyeSeeds, PeSeeds, TraceSeeds}) {
    for (Seed& s : family()) all.push_back(std::move(s));
  }
  return all;
}

}  // namespace fuzzsupport
