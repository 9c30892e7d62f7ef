// The graphics hand-off as a DXE consumer finds it: both HOBs read from the board's HOB list as
// raw bytes at the offsets of their published layout (the test's own, not the module's
// structures), the PPI's GetMode called as another module calls it, and both held against what
// the display shows and where the PCI path puts the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiGraphics.h"
#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "board/pci/AspeedTopology.h"
#include "console/ConsoleSupport.h"

namespace {

using consoletest::LocateConsole;

constexpr uint8_t InfoName[16] = {0xCE, 0x2C, 0xF6, 0x39, 0x25, 0x68, 0x69, 0x46,
                                  0xBB, 0x56, 0x54, 0x1A, 0xBA, 0x75, 0x3A, 0x07};
constexpr uint8_t DeviceName[16] = {0xC9, 0x2A, 0xCB, 0xE5, 0x5D, 0xD3, 0x30, 0x44,
                                    0x93, 0x6E, 0x1D, 0xE3, 0x32, 0x47, 0x8D, 0xE7};
constexpr EFI_GUID GraphicsPpiName = {0x6ECD1463, 0x4A4A, 0x461B, {0xAF, 0x5F, 0x5A, 0x33, 0xE3, 0xB2, 0x16, 0x2B}};

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// A GUID HOB (type 4) by its name bytes at offset 8; its data begins at 24. The HOB's length.
const uint8_t* HobData(board::VirtualBoard& b, const uint8_t (&name)[16], uint16_t* length = nullptr) {
  for (EFI_HOB_GENERIC_HEADER* h : b.pei().hobs()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(h);
    if (At<uint16_t>(bytes, 0) == 4 && std::memcmp(bytes + 8, name, 16) == 0) {
      if (length) *length = At<uint16_t>(bytes, 2);
      return bytes + 24;
    }
  }
  return nullptr;
}

const EFI_PEI_GRAPHICS_PPI* LocateGraphicsPpi(board::VirtualBoard& b) {
  const EFI_PEI_SERVICES** services = b.pei().services();
  void* ppi = nullptr;
  if ((*services)->LocatePpi(services, &GraphicsPpiName, 0, nullptr, &ppi) != EFI_SUCCESS) return nullptr;
  return static_cast<const EFI_PEI_GRAPHICS_PPI*>(ppi);
}

// The information HOB, the PPI's mode and the picture agree: one base, and the PCI path reaches
// the chip there; the PPI's mode information is the HOB's, byte for byte.
void ExpectHandoffWherePictureIs(board::VirtualBoard& b, uint32_t base) {
  const uint8_t* info = HobData(b, InfoName);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(At<uint64_t>(info, 0), base);
  const EFI_PEI_GRAPHICS_PPI* ppi = LocateGraphicsPpi(b);
  ASSERT_NE(ppi, nullptr);
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode{};
  ASSERT_EQ(ppi->GraphicsPpiGetMode(&mode), EFI_SUCCESS);
  EXPECT_EQ(mode.FrameBufferBase, base);
  EXPECT_EQ(mode.FrameBufferSize, At<uint32_t>(info, 8));
  ASSERT_NE(mode.Info, nullptr);
  EXPECT_EQ(std::memcmp(mode.Info, info + 12, 36), 0);
  auto* topology = b.component<board::AspeedTopology>();
  board::DisplayState shown = board::DecodeDisplay(*b.component<board::GraphicsChip>());
  EXPECT_EQ(topology->graphics->frameBufferBase() + shown.start, base);
  EXPECT_TRUE(topology->frameBufferReaches(base));
}

TEST(GraphicsHandoff, DefaultBootPublishesTheModeTheDisplayShows) {
  auto b = testsupport::MakeBoard();
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  uint16_t infoLength = 0, deviceLength = 0;
  const uint8_t* info = HobData(*b, InfoName, &infoLength);
  const uint8_t* device = HobData(*b, DeviceName, &deviceLength);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(infoLength, 24 + 48);
  EXPECT_EQ(deviceLength, 24 + 16) << "10 bytes of data, the HOB a multiple of 8";

  // 1024x768 at 32 bits: 4096 bytes a line, blue-green-red bytes (format 1), one mode.
  EXPECT_EQ(At<uint64_t>(info, 0), 0x91000000u);
  EXPECT_EQ(At<uint32_t>(info, 8), 4096u * 768);
  EXPECT_EQ(At<uint32_t>(info, 12), 0u) << "version";
  EXPECT_EQ(At<uint32_t>(info, 16), 1024u);
  EXPECT_EQ(At<uint32_t>(info, 20), 768u);
  EXPECT_EQ(At<uint32_t>(info, 24), 1u) << "PixelBlueGreenRedReserved8BitPerColor";
  EXPECT_EQ(At<uint32_t>(info, 44), 1024u) << "pixels per scan line";
  EXPECT_EQ(At<uint16_t>(device, 0), 0x1A03);
  EXPECT_EQ(At<uint16_t>(device, 2), 0x2000);
  EXPECT_EQ(At<uint16_t>(device, 4), BoardSubsystemId & 0xFFFF);
  EXPECT_EQ(At<uint16_t>(device, 6), BoardSubsystemId >> 16);
  EXPECT_EQ(At<uint8_t>(device, 8), 0x41) << "revision";
  EXPECT_EQ(At<uint8_t>(device, 9), 0) << "the frame buffer is BAR0";

  board::DisplayState shown = board::DecodeDisplay(*b->component<board::GraphicsChip>());
  ASSERT_TRUE(shown.signal);
  EXPECT_EQ(shown.width, At<uint32_t>(info, 16));
  EXPECT_EQ(shown.height, At<uint32_t>(info, 20));
  EXPECT_EQ(shown.bpp, 32u);
  EXPECT_EQ(shown.pitch, At<uint32_t>(info, 44) * 4);
  ExpectHandoffWherePictureIs(*b, 0x91000000u);

  const EFI_PEI_GRAPHICS_PPI* ppi = LocateGraphicsPpi(*b);
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode{};
  ASSERT_EQ(ppi->GraphicsPpiGetMode(&mode), EFI_SUCCESS);
  EXPECT_EQ(mode.MaxMode, 1u);
  EXPECT_EQ(mode.Mode, 0u);
  EXPECT_EQ(mode.SizeOfInfo, 36u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(mode.Info), info + 12) << "the HOB's own copy";
  EXPECT_EQ(ppi->GraphicsPpiGetMode(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ppi->GraphicsPpiInit(nullptr), EFI_SUCCESS) << "the mode is already set";
}

// Whatever moves the picture later, the hand-off follows once the module has followed it.
TEST(GraphicsHandoff, FollowsThePictureWhereverTheModuleMovesIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    uint32_t movedBar0;  // another module places BAR0 here after the boot (0: nobody does)
    uint32_t base;       // where the picture is once a character has been drawn
  } cases[] = {
      {"fixed placement", {{testsupport::PlacementSelectorKey, "0x40000000"}}, 0, 0x64000000u},
      {"placement that follows BAR0", {{testsupport::PlacementSelectorKey, "0x80000000"}}, 0xA0000000u,
       0xA0000000u},
      {"HOB list moved to permanent memory", {{"pei.memory_discovered", "1"}}, 0, 0x91000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board::BoardSettings s;
    for (const auto& [k, v] : c.settings) s.set(k, v);
    board::VirtualBoard b(s);
    b.makeCurrent();
    b.trace().setRecording(false);
    ASSERT_EQ(b.boot(), EFI_SUCCESS);
    if (c.movedBar0 != 0) b.pci().configWrite(0x10, 0, 0, 0x10, 4, c.movedBar0);
    const TextConsolePpi* console = LocateConsole(b);
    ASSERT_NE(console, nullptr);
    console->PutChar(0, 0, 0xF0, 'A');
    ExpectHandoffWherePictureIs(b, c.base);
  }
}

TEST(GraphicsHandoff, NoneWithoutADeviceAUsableFrameBufferOrRoomForBoth) {
  struct Case {
    const char* name;
    std::pair<std::string, std::string> setting;
  } cases[] = {
      {"no graphics function", {"pci.graphics", "absent"}},
      {"frame-buffer base token that keeps nothing", {"pcd_fixed." + std::to_string(PCD_FRAME_BUFFER_BASE), "1"}},
      // Room for the module's start-up records and the information HOB, not the device HOB.
      {"HOB space for one of the two", {"pei.hob_space", "912"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = testsupport::MakeBoard({c.setting});
    b->trace().setRecording(false);
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    EXPECT_EQ(HobData(*b, InfoName), nullptr);
    EXPECT_EQ(HobData(*b, DeviceName), nullptr);
    EXPECT_EQ(LocateGraphicsPpi(*b), nullptr);
  }
}

// A frame buffer found unusable after the hand-off withdraws it: a consumer finds nothing rather
// than a picture nobody draws any more.
TEST(GraphicsHandoff, WithdrawnWhenTheFrameBufferBecomesUnusable) {
  auto b = testsupport::MakeBoard({{testsupport::PlacementSelectorKey, "0x40000000"}});
  b->trace().setRecording(false);
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  ASSERT_NE(HobData(*b, InfoName), nullptr);
  // Another choice of placement, which the platform's token then does not take.
  b->pcd().fix(PCD_FRAME_BUFFER_BASE);
  b->pcd().set(PCD_PLACEMENT_SELECTOR, 0x90000000u);
  LocateConsole(*b)->PutChar(0, 0, 0xF0, 'A');
  EXPECT_EQ(HobData(*b, InfoName), nullptr);
  EXPECT_EQ(HobData(*b, DeviceName), nullptr);
  const EFI_PEI_GRAPHICS_PPI* ppi = LocateGraphicsPpi(*b);
  ASSERT_NE(ppi, nullptr);
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode{};
  EXPECT_EQ(ppi->GraphicsPpiGetMode(&mode), EFI_NOT_FOUND);
  EXPECT_EQ(ppi->GraphicsPpiInit(nullptr), EFI_DEVICE_ERROR);
}

}  // namespace
