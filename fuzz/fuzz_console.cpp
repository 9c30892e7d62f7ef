// The six console operations, called the way another module calls them, with any coordinates,
// attributes, characters and strings, on a booted board whose frame-buffer base, placement
// selector and PCI path also change between calls. A string lives in a heap buffer of exactly its
// bytes, the terminating zero being the last readable byte, so reading one byte past it is an
// AddressSanitizer report.
//
// Input: operations until the input ends (at most 16), each a u8 code and its arguments:
//   0 ClearScreen (the code byte 0 only, at most once per input: it writes every pixel; other
//     codes of 0 modulo 9 do nothing)                               1 EnableCursor(u8)
//   2 PutChar(u8 column, u8 row, u8 attribute, u8 character)        3 FillLine(u8 row)
//   4 PutString(u8 column, u8 row, u8 attribute, string)             5 PutStatusLine(u8 row, string)
//   6 PCD 23 := u8 choice of the selector values, or a u32 of its own  7 PCD 156 := u32
//   8 bus reset (u8 bit 0 clear) or renumbering of the path (set)
// where a string is a u8 length and that many bytes. Codes count modulo 9.
//
// Properties: no host memory outside the given buffers is touched, and PutString never reports
// more characters than the string holds before its first zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "board/pci/AspeedTopology.h"
#include "support/FuzzBoard.h"

namespace {

constexpr unsigned MaxOperations = 16;
constexpr uint32_t SelectorValues[] = {0x40000000u, 0x60000000u, 0x70000000u,
                                       0x80000000u, 0x90000000u, 0xC0000000u};

std::unique_ptr<board::VirtualBoard> MakeBoard() { return fuzzsupport::BootedBoard({{"flash.logo", "absent"}}); }

// The string's bytes and its terminating zero, nothing more.
std::unique_ptr<uint8_t[]> TakeString(fuzzsupport::ByteReader& in, size_t* length) {
  std::vector<uint8_t> bytes = in.bytes(in.u8());
  *length = bytes.size();
  for (size_t i = 0; i < bytes.size(); i++) {
    if (bytes[i] == 0) {
      *length = i;
      break;
    }
  }
  bytes.push_back(0);
  return fuzzsupport::ExactBuffer(bytes, bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzsupport::PrepareBoards({MakeBoard});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  board::VirtualBoard& b = fuzzsupport::SharedBoard(MakeBoard);
  auto* topology = b.component<board::AspeedTopology>();
  const TextConsolePpi& console = TextConsole;
  // Each input starts from the boot's placement.
  static const uint64_t bootBase = b.pcd().get(PCD_FRAME_BUFFER_BASE);
  static const uint64_t bootSelector = b.pcd().get(PCD_PLACEMENT_SELECTOR);
  b.pcd().set(PCD_FRAME_BUFFER_BASE, bootBase);
  b.pcd().set(PCD_PLACEMENT_SELECTOR, bootSelector);

  fuzzsupport::ByteReader in(data, size);
  bool cleared = false;
  for (unsigned n = 0; n < MaxOperations && !in.empty(); n++) {
    uint8_t code = in.u8();
    switch (code % 9) {
      case 0:
        if (code == 0 && !cleared) {
          fuzzsupport::Require(console.ClearScreen() == EFI_SUCCESS, "ClearScreen succeeds");
          cleared = true;
        }
        break;
      case 1: console.EnableCursor(in.u8()); break;
      case 2: {
        uint8_t column = in.u8(), row = in.u8(), attribute = in.u8();
        console.PutChar(column, row, attribute, in.u8());
        break;
      }
      case 3: console.FillLine(in.u8()); break;
      case 4: {
        uint8_t column = in.u8(), row = in.u8(), attribute = in.u8();
        size_t length = 0;
        auto text = TakeString(in, &length);
        UINT8 drawn = console.PutString(column, row, attribute, text.get());
        fuzzsupport::Require(drawn <= length, "PutString counts no more than the string holds");
        break;
      }
      case 5: {
        uint8_t row = in.u8();
        size_t length = 0;
        auto text = TakeString(in, &length);
        console.PutStatusLine(row, text.get());
        break;
      }
      case 6: {
        uint8_t choice = in.u8();
        uint64_t value = choice < std::size(SelectorValues) ? SelectorValues[choice] : in.u32();
        b.pcd().set(PCD_PLACEMENT_SELECTOR, value);
        break;
      }
      case 7: b.pcd().set(PCD_FRAME_BUFFER_BASE, in.u32()); break;
      default:
        if (in.flag()) {
          topology->renumber();
        } else {
          topology->busReset();
        }
        break;
    }
  }
  return 0;
}
