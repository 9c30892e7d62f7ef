// Status codes of any type and value, reported through the platform's status-code router to the
// module's checkpoint listener on a booted board, with the PCI path reset or renumbered and the
// text attribute changed between reports. Properties: the router delivers every report; a report
// writes port 0x80 and the checkpoint byte at most once each, both the same byte, and that byte
// is the checkpoint the code stands for (from the table for progress codes, the value's low byte
// otherwise), written exactly when that checkpoint is not 0.
#include <cstddef>
#include <cstdint>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/Checkpoint.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "board/pci/AspeedTopology.h"
#include "support/FuzzBoard.h"

namespace {

constexpr size_t MaxReports = 64;

// What the code stands for, read from the table as data rather than through the module's lookup.
uint8_t ExpectedCheckpoint(uint32_t type, uint32_t value) {
  if ((type & 0xFF) != EFI_PROGRESS_CODE) return static_cast<uint8_t>(value);
  for (const CheckpointEntry* e = CheckpointTable; e->Value != 0; e++) {
    if (e->Value == value) return e->Checkpoint;
  }
  return 0;
}

// No picture: the boot is about the listener, not the logo.
std::unique_ptr<board::VirtualBoard> MakeBoard() { return fuzzsupport::BootedBoard({{"flash.logo", "absent"}}); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzsupport::PrepareBoards({MakeBoard});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  board::VirtualBoard& b = fuzzsupport::SharedBoard(MakeBoard);
  auto* topology = b.component<board::AspeedTopology>();
  fuzzsupport::ByteReader in(data, size);
  b.pcd().set(PCD_TEXT_ATTRIBUTE, in.u8());
  for (size_t n = 0; n < MaxReports && !in.empty(); n++) {
    uint8_t action = in.u8();
    uint32_t type = in.u32();
    uint32_t value = in.u32();
    switch (action & 3) {
      case 1: topology->busReset(); break;
      case 2: topology->renumber(); break;
      case 3: b.pcd().set(PCD_TEXT_ATTRIBUTE, action >> 2); break;
      default: break;
    }
    size_t portBefore = b.port80().bytes().size();
    size_t byteBefore = b.checkpointRegister().bytes().size();
    fuzzsupport::Require(b.reportStatusCode(type, value) == EFI_SUCCESS,
                         "the router delivers the report");
    size_t port = b.port80().bytes().size() - portBefore;
    size_t byte = b.checkpointRegister().bytes().size() - byteBefore;
    uint8_t expected = ExpectedCheckpoint(type, value);
    fuzzsupport::Require(port == (expected != 0 ? 1u : 0u), "port 0x80 written once per checkpoint");
    fuzzsupport::Require(byte == port, "the checkpoint byte written with port 0x80");
    if (port == 1) {
      fuzzsupport::Require(b.port80().bytes().back() == expected, "port 0x80 holds the checkpoint");
      fuzzsupport::Require(b.checkpointRegister().bytes().back() == expected,
                           "the checkpoint byte holds the checkpoint");
    }
  }
  return 0;
}
