// The frame-buffer base token is the platform's. When it does not keep the base the module sets,
// it is not the frame-buffer base of this platform: no pixel is drawn through it and an error
// status code says so. A base of 0 is never drawn, whoever put it there.
#include <gtest/gtest.h>

#include <set>

#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/FrameBufferBase.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "board/pci/AspeedTopology.h"
#include "console/ConsoleSupport.h"

namespace {

using namespace consoletest;

const std::string BaseKey = "pcd." + std::to_string(PCD_FRAME_BUFFER_BASE);
const std::string FixedKey = "pcd_fixed." + std::to_string(PCD_FRAME_BUFFER_BASE);

// Pixels of the frame at base that some write left with a non-zero value: what was drawn.
size_t DrawnPixels(uint32_t base, const std::vector<board::TraceEntry>& entries) {
  Frame frame(base);
  frame.apply(entries);
  size_t drawn = 0;
  for (uint32_t pixel : frame.pixels) drawn += pixel != Untouched && pixel != 0;
  return drawn;
}

size_t UnusableReports(board::VirtualBoard& b) {
  size_t count = 0;
  for (const auto& r : b.pei().statusCodeReports().reports()) {
    count += r.type == FRAME_BUFFER_UNUSABLE_TYPE && r.value == FRAME_BUFFER_UNUSABLE_VALUE;
  }
  return count;
}

size_t RefusedReports(board::VirtualBoard& b) {
  size_t count = 0;
  for (const auto& r : b.pei().statusCodeReports().reports()) {
    count += r.type == FRAME_BUFFER_BASE_REFUSED_TYPE && r.value == FRAME_BUFFER_BASE_REFUSED_VALUE;
  }
  return count;
}

TEST(FrameBufferToken, ABaseTokenThatIgnoresTheSetGetsNoPixel) {
  struct Case {
    const char* board;
    std::vector<std::pair<std::string, std::string>> settings;
    bool usable;
  } cases[] = {
      {"token keeps the set", {}, true},
      {"fixed token that already holds the base", {{FixedKey, "1"}, {BaseKey, "0x91000000"}}, true},
      {"fixed token holding another value", {{FixedKey, "1"}, {BaseKey, "0x12340000"}}, false},
      {"fixed token holding 0", {{FixedKey, "1"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    board::BoardSettings settings;
    for (const auto& [key, value] : c.settings) settings.set(key, value);
    board::VirtualBoard b(settings);
    b.makeCurrent();
    ASSERT_EQ(b.boot(), EFI_SUCCESS);
    uint32_t held = static_cast<uint32_t>(b.pcd().get(PCD_FRAME_BUFFER_BASE));
    EFI_HOB_GUID_TYPE* hob = FindGuidHob(&FrameBufferUnusableGuid);
    EXPECT_EQ(hob == nullptr, c.usable);
    EXPECT_EQ(UnusableReports(b), c.usable ? 0u : 1u);
    if (hob != nullptr) {
      EXPECT_EQ(static_cast<FrameBufferUnusableRecord*>(GuidHobData(hob))->ValueReadBack, held);
    }
    // The boot screen draws the logo and the initialising line into the frame buffer.
    std::vector<board::TraceEntry> boot = b.trace().since(0);
    EXPECT_EQ(DrawnPixels(DefaultBase, boot) != 0, c.usable);
    if (held != DefaultBase) EXPECT_EQ(DrawnPixels(held, boot), 0u) << "nothing drawn where the token points";

    size_t mark = b.trace().size();
    const TextConsolePpi* console = LocateConsole(b);
    ASSERT_NE(console, nullptr);
    console->PutChar(3, 3, 0xF0, 'A');
    console->ClearScreen();
    size_t pixelWrites = 0;
    for (const board::TraceEntry& e : b.trace().since(mark)) {
      pixelWrites += e.op == board::TraceOp::MemWrite;
    }
    EXPECT_EQ(pixelWrites != 0, c.usable);
  }
}

bool WritesBelow(const std::vector<board::TraceEntry>& entries, uint32_t limit) {
  for (const board::TraceEntry& e : entries) {
    if (e.op == board::TraceOp::MemWrite && e.address < limit) return true;
  }
  return false;
}

// Following BAR0 never follows it to 0: the bridges would open over low memory and the console
// would draw into the interrupt vectors.
TEST(FrameBufferToken, BaseZeroIsNeverDrawn) {
  ConsoleBoard b({{testsupport::PlacementSelectorKey, "0x80000000"}});
  ASSERT_TRUE(b.installed());
  b.board().pci().configWrite(0x10, 0x00, 0, 0x10, 4, 0);  // another module clears BAR0
  b.mark();
  b.console().PutChar(0, 0, 0xF0, 'A');
  EXPECT_EQ(b.base(), DefaultBase);
  EXPECT_FALSE(WritesBelow(b.slice(), FrameBytes));
  EXPECT_TRUE(ConfigWrites(b.slice()).empty()) << "no relocation to 0";

  // A base of 0 that another module stored: the console does not draw.
  b.board().pcd().set(PCD_FRAME_BUFFER_BASE, 0);
  b.mark();
  b.console().PutChar(0, 0, 0xF0, 'A');
  b.console().ClearScreen();
  EXPECT_FALSE(WritesBelow(b.slice(), FrameBytes));

  // The mode's clear goes to BAR0 as found; found as 0, it is not done.
  VideoDeviceContext context;
  b.board().pci().configWrite(0x10, 0x00, 0, 0x10, 4, DefaultBase);
  ASSERT_TRUE(ProbeVideoDevice(VIDEO_VENDOR_ID, VIDEO_DEVICE_ID, &context));
  context.FrameBufferBase = 0;
  b.mark();
  SetMode(&context, "1024x768x32", 2);
  EXPECT_FALSE(WritesBelow(b.slice(), FrameBytes));
}

// The module writes exactly the tokens its build settings name, whatever numbers they are.
TEST(FrameBufferToken, TheModuleWritesTheTokensItsBuildSettingsName) {
  board::VirtualBoard b{board::BoardSettings{}};
  b.makeCurrent();
  ASSERT_EQ(b.boot(), EFI_SUCCESS);
  std::set<uint32_t> written;
  for (const auto& [token, value] : b.pcd().values()) written.insert(token);
  EXPECT_EQ(written, (std::set<uint32_t>{PCD_SECOND_TEXT_ATTRIBUTE, PCD_TEXT_ATTRIBUTE, PCD_FRAME_BUFFER_BASE}));
  EXPECT_EQ(b.pcd().get(PCD_FRAME_BUFFER_BASE), DefaultBase);
}

}  // namespace

namespace {

// A base from the token or from BAR0 is used only when sound: a multiple of 16 MiB (BAR0's size),
// its 17 MiB window below 4 GiB, and over no system memory the HOB list describes. Before, the
// restore programmed the windows and BARs at whatever the token held (OVMF's token of that number
// holds 0x3C7D193C) and the console drew there.
TEST(FrameBufferToken, OnlyASoundBaseIsPlacedOrDrawnAt) {
  struct Case {
    uint32_t base;             // what another module left in the token after the boot
    const char* systemMemory;  // bytes from 0 the HOB list describes
    uint8_t fault;
  } cases[] = {
      {0xA0000000, "0", FRAME_BUFFER_BASE_SOUND},
      {0x20000000, "0", FRAME_BUFFER_BASE_SOUND},
      {0x3C7D193C, "0", FRAME_BUFFER_BASE_MISALIGNED},  // another setting of the platform
      {0x20000000, "0x80000000", FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY},
      {0x7F000000, "0x7F000001", FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY},  // memory's last byte
      {0xFF000000, "0", FRAME_BUFFER_BASE_PAST_4GIB},
  };
  for (const Case& c : cases) {
    const bool sound = c.fault == FRAME_BUFFER_BASE_SOUND;
    SCOPED_TRACE(::testing::Message() << std::hex << c.base << " memory " << c.systemMemory);
    ConsoleBoard b({{"pei.system_memory", c.systemMemory}});
    ASSERT_TRUE(b.installed());
    b.board().pcd().set(PCD_FRAME_BUFFER_BASE, c.base);
    b.board().component<board::AspeedTopology>()->busReset();
    b.mark();
    b.board().reportStatusCode(1, 0x03020000);  // the checkpoint display restores, then draws
    bool placed = false;
    for (const ConfigWrite& w : ConfigWrites(b.slice())) {
      placed |= w.bus == 0x10 && w.reg == 0x10 && w.value == c.base;
    }
    EXPECT_EQ(placed, sound);
    EXPECT_EQ(DrawnPixels(c.base, b.slice()) != 0, sound);
    // The refusal is logged: its record names the base and why, and one status code says so.
    EXPECT_EQ(RefusedReports(b.board()), sound ? 0u : 1u);
    EFI_HOB_GUID_TYPE* hob = FindGuidHob(&FrameBufferBaseRefusedGuid);
    ASSERT_EQ(hob != nullptr, !sound);
    if (hob != nullptr) {
      auto* record = static_cast<FrameBufferBaseRefusedRecord*>(GuidHobData(hob));
      EXPECT_EQ(record->Base, c.base);
      EXPECT_EQ(record->Fault, c.fault);
      EXPECT_GE(record->Refusals, 1u);
    }
  }
}

// The system memory a base must keep clear of is every system-memory resource descriptor of the
// HOB list, wherever it starts; other resource types, empty descriptors and truncated HOBs say
// nothing. The window is the 17 MiB from the base, its last byte included.
TEST(FrameBufferToken, EachCheckOfASoundBaseHasItsEdge) {
  struct Descriptor {
    uint32_t type;
    uint64_t start, length;
    uint16_t hobLength = sizeof(EFI_HOB_RESOURCE_DESCRIPTOR);
  };
  constexpr uint64_t Window = FRAME_BUFFER_WINDOW_BYTES;
  constexpr uint32_t Base = 0x91000000;
  struct Case {
    const char* name;
    uint32_t base;
    std::vector<Descriptor> descriptors;
    uint8_t fault;
  } cases[] = {
      {"zero", 0, {}, FRAME_BUFFER_BASE_ZERO},
      {"a multiple of 16 MiB", Base, {}, FRAME_BUFFER_BASE_SOUND},
      {"8 MiB aligned only", 0x91800000, {}, FRAME_BUFFER_BASE_MISALIGNED},
      {"one byte off", Base + 1, {}, FRAME_BUFFER_BASE_MISALIGNED},
      {"window ends 1 MiB below 4 GiB", 0xFE000000, {}, FRAME_BUFFER_BASE_SOUND},
      {"window past 4 GiB", 0xFF000000, {}, FRAME_BUFFER_BASE_PAST_4GIB},
      {"memory ending at the base", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, 0x80000000, Base - 0x80000000u}},
       FRAME_BUFFER_BASE_SOUND},
      {"memory starting after the window", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, Base + Window, 0x1000}},
       FRAME_BUFFER_BASE_SOUND},
      {"memory in the window's last byte", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, Base + Window - 1, 1}},
       FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY},
      {"memory inside the window", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, Base + 0x200000, 0x1000}},
       FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY},
      {"the second of two descriptors", Base,
       {{EFI_RESOURCE_SYSTEM_MEMORY, 0, 0x1000}, {EFI_RESOURCE_SYSTEM_MEMORY, 0x90000000, 0x2000000}},
       FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY},
      {"memory above 4 GiB", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, 0x100000000, 0x100000000}},
       FRAME_BUFFER_BASE_SOUND},
      {"memory running past 2^64", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, 0x1000, ~0ull}},
       FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY},
      {"memory-mapped I/O over the window", Base, {{0x00000001, Base, Window}}, FRAME_BUFFER_BASE_SOUND},
      {"an empty descriptor at the base", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, Base, 0}}, FRAME_BUFFER_BASE_SOUND},
      {"a truncated descriptor", Base, {{EFI_RESOURCE_SYSTEM_MEMORY, Base, Window, 32}}, FRAME_BUFFER_BASE_SOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleBoard b;
    ASSERT_TRUE(b.installed());
    for (const Descriptor& d : c.descriptors) {
      void* hob = nullptr;
      ASSERT_EQ(b.board().pei().createHob(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, sizeof(EFI_HOB_RESOURCE_DESCRIPTOR), &hob),
                EFI_SUCCESS);
      auto* descriptor = static_cast<EFI_HOB_RESOURCE_DESCRIPTOR*>(hob);
      descriptor->Header.HobLength = d.hobLength;
      descriptor->ResourceType = d.type;
      descriptor->PhysicalStart = d.start;
      descriptor->ResourceLength = d.length;
    }
    EXPECT_EQ(FrameBufferBaseFaultOf(c.base), c.fault);
    EXPECT_EQ(RefusedReports(b.board()), 0u) << "the checks alone log nothing";
  }
}

// Only the first refusal of a boot is reported; the rest are counted in its record. A report for
// each would reach the module's checkpoint listener, whose characters ask for the base again.
TEST(FrameBufferToken, ARefusedBaseIsReportedOnceAndCounted) {
  ConsoleBoard b;
  ASSERT_TRUE(b.installed());
  EXPECT_TRUE(FrameBufferBaseSound(DefaultBase));
  EXPECT_EQ(FindGuidHob(&FrameBufferBaseRefusedGuid), nullptr) << "a sound base leaves no record";
  b.board().pcd().set(PCD_FRAME_BUFFER_BASE, 0x3C7D193C);
  b.mark();
  for (int i = 0; i < 3; i++) b.console().PutChar(0, 0, 0xF0, 'A');
  EXPECT_FALSE(FrameBufferBaseSound(0xFF000000));
  EXPECT_EQ(RefusedReports(b.board()), 1u);
  EFI_HOB_GUID_TYPE* hob = FindGuidHob(&FrameBufferBaseRefusedGuid);
  ASSERT_NE(hob, nullptr);
  auto* record = static_cast<FrameBufferBaseRefusedRecord*>(GuidHobData(hob));
  EXPECT_EQ(record->Base, 0x3C7D193Cu) << "the first refusal is the one recorded";
  EXPECT_EQ(record->Fault, FRAME_BUFFER_BASE_MISALIGNED);
  // Three characters and the direct check; the checkpoint display that the report reached drew
  // its two characters too, each refused.
  EXPECT_EQ(record->Refusals, 6u);
  EXPECT_EQ(DrawnPixels(0x3C7D193C, b.slice()), 0u);
}

// BAR0 followed, or a fixed placement, over system memory: the path stays where it is and the
// console goes on drawing at the old base.
TEST(FrameBufferToken, APlacementOverSystemMemoryIsNotTaken) {
  struct Case {
    const char* selector;
    uint32_t bar0;  // 0: left as the bring-up put it
    const char* systemMemory;
    uint32_t base;  // where the console draws afterwards
  } cases[] = {
      {"0x80000000", 0x40000000, "0", 0x40000000},
      {"0x80000000", 0x40000000, "0x80000000", DefaultBase},
      {"0x40000000", 0, "0", 0x64000000},
      {"0x40000000", 0, "0x70000000", DefaultBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.selector << " memory " << c.systemMemory);
    ConsoleBoard b({{testsupport::PlacementSelectorKey, c.selector}, {"pei.system_memory", c.systemMemory}});
    ASSERT_TRUE(b.installed());
    if (c.bar0) b.board().pci().configWrite(0x10, 0x00, 0, 0x10, 4, c.bar0);
    b.mark();
    b.console().PutChar(0, 0, 0xF0, 'A');
    EXPECT_EQ(b.base(), c.base);
    EXPECT_NE(DrawnPixels(c.base, b.slice()), 0u);
  }
}

// The default base over described system memory: the bring-up touches nothing and says why.
TEST(FrameBufferToken, ADefaultBaseOverSystemMemoryStopsTheBringUp) {
  auto b = testsupport::MakeBoard({{"pei.system_memory", "0xC0000000"}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  EFI_HOB_GUID_TYPE* hob = FindGuidHob(&VideoDeviceAbsentGuid);
  ASSERT_NE(hob, nullptr);
  EXPECT_EQ(*static_cast<uint8_t*>(GuidHobData(hob)), VIDEO_FRAME_BUFFER_UNSAFE);
  EXPECT_EQ(RefusedReports(*b), 1u);
  EFI_HOB_GUID_TYPE* refused = FindGuidHob(&FrameBufferBaseRefusedGuid);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(static_cast<FrameBufferBaseRefusedRecord*>(GuidHobData(refused))->Fault,
            FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY);
  EXPECT_TRUE(ConfigWrites(b->trace().since(0)).size() <= 2u) << "only the ACPI timer's set-up";
  EXPECT_EQ(DrawnPixels(DefaultBase, b->trace().since(0)), 0u);
}

// A fixed placement on a token that keeps no value: every character sets the base again and
// fails. The failure is reported once; before, each report reached the module's own checkpoint
// listener, which drew, set, failed and reported again until the stack ran out.
TEST(FrameBufferToken, AFailedSetIsReportedOnceEvenWhenEveryCharacterRepeatsIt) {
  ConsoleBoard b({{FixedKey, "1"}, {testsupport::PlacementSelectorKey, "0x40000000"}});
  ASSERT_TRUE(b.installed());
  b.board().reportStatusCode(1, 0x03020000);
  b.console().PutString(0, 0, 0xF0, Bytes("after"));
  EXPECT_EQ(UnusableReports(b.board()), 1u);
}

}  // namespace
