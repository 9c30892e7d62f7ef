// The three setup variables through the whole boot-screen policy, on a booted board: each stored
// or not, at any size (from empty to far beyond the module's buffer), with any contents; the
// variable service present, absent or failing every read; and a fingerprint that matches (the
// logo step then runs and finds no pool for its buffers) or not. The policy runs as the entry point runs it.
//
// Input: u8 board (modulo 3: fingerprint matching, not matching, no variable service), u8 flags
// (bit 0: every read fails), then per variable (Setup, QuorvinSetup, IntelSetup): u8 stored (bit
// 0), u16 size, u8 patch count, and that many (u16 offset, u8 value) patches applied, offsets
// modulo the size, over the board's default contents.
//
// Properties: the module's stack buffer is never overrun (AddressSanitizer); both text
// attributes are published together, exactly when the variable service exists; and a published
// attribute is white on black or the setup attribute.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/BootScreenPolicy.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "board/flash/BootScreenVolumes.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/flash/FlashDevice.h"
#include "board/pei/SetupVariables.h"
#include "support/FuzzBoard.h"

namespace {

constexpr uint64_t Unwritten = 0x1234;  // a PCD value the policy never writes
constexpr size_t MaxPatches = 32;

// A logo volume holding only an unchecked fingerprint: the picture is asked for, and its first
// strip is not there.
void ProgramFingerprintOnly(board::VirtualBoard& b) {
  board::FirmwareVolumeBuilder volume(board::FileSystem::Ffs2);
  volume.addFileBytes(board::LogoFingerprintFile({0, false}));
  auto* flash = b.component<board::FlashDevice>();
  flash->program(LOGO_DATA_WINDOW_START - FLASH_SCAN_STEP, volume.build());
}

// The logo step would take its two pool buffers at every run and soon find the pool exhausted;
// with no pool from the start it fails the same way at every run (what it draws is the flash
// harness's business), so every input sees the same board.
std::unique_ptr<board::VirtualBoard> MatchingBoard() {
  auto b = fuzzsupport::BootedBoard({{"flash.logo", "absent"}, {"pei.pool_space", "0"}});
  ProgramFingerprintOnly(*b);
  return b;
}
std::unique_ptr<board::VirtualBoard> MismatchingBoard() {
  return fuzzsupport::BootedBoard({{"flash.logo", "absent"}});
}
std::unique_ptr<board::VirtualBoard> NoVariablesBoard() {
  return fuzzsupport::BootedBoard({{"flash.logo", "absent"}, {"ppi.variables", "absent"}});
}

void StoreVariable(board::VirtualBoard& b, const board::SetupVariableDefault& variable,
                   fuzzsupport::ByteReader& in) {
  bool stored = in.flag();
  size_t size = in.u16();
  unsigned patches = in.u8() % (MaxPatches + 1);
  std::vector<uint8_t> data(variable.size, 0);
  for (const auto& [offset, value] : variable.bytes) data[offset] = value;
  data.resize(size, 0);
  for (unsigned n = 0; n < patches; n++) {
    uint16_t offset = in.u16();
    uint8_t value = in.u8();
    if (size != 0) data[offset % size] = value;
  }
  if (stored) {
    b.variables().put(variable.wideName, *variable.guid, std::move(data));
  } else {
    b.variables().remove(variable.wideName, *variable.guid);
  }
}

bool Plausible(uint64_t attribute, const std::vector<uint8_t>* setup) {
  if (attribute == BOOT_SCREEN_DEFAULT_ATTRIBUTE) return true;
  uint8_t ink = setup && setup->size() > 8 ? (*setup)[8] & 0x0F : 0x0F;
  uint8_t background = setup && setup->size() > 9 ? (*setup)[9] & 0x0F : 0x00;
  return attribute == static_cast<uint64_t>((ink << 4) | background);
}

}  // namespace

constexpr fuzzsupport::BoardFactory Boards[] = {MatchingBoard, MismatchingBoard, NoVariablesBoard};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzsupport::PrepareBoards({MatchingBoard, MismatchingBoard, NoVariablesBoard});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::ByteReader in(data, size);
  unsigned which = in.u8() % 3;
  board::VirtualBoard& b = fuzzsupport::SharedBoard(Boards[which]);
  b.variables().setFailure(in.flag() ? EFI_DEVICE_ERROR : EFI_SUCCESS);
  for (const board::SetupVariableDefault& variable : board::SetupVariableDefaults()) {
    StoreVariable(b, variable, in);
  }
  b.pcd().set(PCD_TEXT_ATTRIBUTE, Unwritten);
  b.pcd().set(PCD_SECOND_TEXT_ATTRIBUTE, Unwritten);

  ApplyBootScreenPolicy(b.pei().services());

  uint64_t text = b.pcd().get(PCD_TEXT_ATTRIBUTE);
  uint64_t second = b.pcd().get(PCD_SECOND_TEXT_ATTRIBUTE);
  bool service = which != 2;
  fuzzsupport::Require((text != Unwritten) == service, "the text attribute is published with the service");
  fuzzsupport::Require((second != Unwritten) == service, "the second attribute is published with it");
  if (service) {
    const auto& setup = board::SetupVariableDefaults()[0];
    const std::vector<uint8_t>* stored = b.variables().find(setup.wideName, *setup.guid);
    fuzzsupport::Require(Plausible(text, stored), "the text attribute is white on black or the setup's");
    fuzzsupport::Require(Plausible(second, stored), "the second attribute is white on black or the setup's");
  }
  return 0;
}
