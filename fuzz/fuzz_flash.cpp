// The two flash windows as a whole: whatever the fuzzer puts into the logo data window and the
// main firmware window, the module's own lookups run over it as a boot does: the fingerprint check
// (the fingerprint file in the logo window, the default logo file in the main window, each
// window scanned once), then the logo's strips in table order from a chosen entry, each found by
// name, its first GUID-defined section decoded into buffers of exactly the logo's sizes and drawn,
// until one fails. Every volume, file and section header comes from the input.
//
// Input: u16 logo slot, u32 main slot, u32 logo length, u8 first strip, then the logo window's
// bytes (logo length of them) and the main window's bytes (the rest). A slot places the bytes at
// the 16-byte step of its window where a volume's FileSystemGuid would be looked for first: the
// bytes start at window start - 16 + 16 x (slot modulo the window's positions), run on into what
// follows (up to the top of the part at 4 GiB), and everything else is erased. The logo bytes are
// programmed after the main bytes, over them where the two meet.
//
// Properties: nothing reads or writes outside the host buffers it was given (AddressSanitizer)
// and every status is one the lookup documents.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FirmwareFileSearch.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/Logo.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/flash/FlashDevice.h"
#include "support/FuzzBoard.h"

namespace {

constexpr unsigned StripsPerInput = 3;

struct Placement {
  uint32_t address = 0;
  size_t length = 0;
};

std::unique_ptr<board::VirtualBoard> MakeBoard() {
  return fuzzsupport::QuietBoard({{"flash.logo", "absent"}, {"flash.main", "absent"}});
}

Placement Place(board::FlashDevice& flash, uint32_t windowStart, uint32_t windowEnd, uint32_t slot,
                const std::vector<uint8_t>& bytes) {
  uint32_t positions = (windowEnd - windowStart) / FLASH_SCAN_STEP;
  Placement p;
  p.address = windowStart - FLASH_SCAN_STEP + FLASH_SCAN_STEP * (slot % positions);
  uint64_t room = board::FlashDevice::Base + board::FlashDevice::Size - p.address;
  p.length = bytes.size() < room ? bytes.size() : static_cast<size_t>(room);
  if (p.length != 0) flash.program(p.address, std::span<const uint8_t>(bytes.data(), p.length));
  return p;
}

void Erase(board::FlashDevice& flash, const Placement& p) {
  if (p.length == 0) return;
  std::vector<uint8_t> erased(p.length, board::ErasedByte);
  flash.program(p.address, erased);
}

bool Documented(EFI_STATUS status) {
  switch (status) {
    case EFI_SUCCESS: case EFI_NOT_FOUND: case EFI_BUFFER_TOO_SMALL: case EFI_BAD_BUFFER_SIZE:
    case EFI_VOLUME_CORRUPTED: case EFI_DEVICE_ERROR: case EFI_INVALID_PARAMETER:
    case EFI_UNSUPPORTED:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzsupport::PrepareBoards({MakeBoard});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  board::VirtualBoard& b = fuzzsupport::SharedBoard(MakeBoard);
  auto* flash = b.component<board::FlashDevice>();

  fuzzsupport::ByteReader in(data, size);
  uint16_t logoSlot = in.u16();
  uint32_t mainSlot = in.u32();
  uint32_t logoLength = in.u32();
  unsigned firstStrip = in.u8() % LOGO_STRIP_COUNT;
  std::vector<uint8_t> logo = in.bytes(logoLength);
  std::vector<uint8_t> main = in.rest();
  Placement mainAt = Place(*flash, MAIN_FIRMWARE_WINDOW_START, MAIN_FIRMWARE_WINDOW_END, mainSlot, main);
  Placement logoAt = Place(*flash, LOGO_DATA_WINDOW_START, LOGO_DATA_WINDOW_END, logoSlot, logo);

  // The check as a boot runs it: the main window is scanned only when the fingerprint asks for a
  // comparison, so it is scanned here directly when it was not.
  UINT16 fingerprint = 0;
  UINT8 flag = 0;
  EFI_STATUS found = ReadLogoFingerprint(&fingerprint, &flag);
  fuzzsupport::Require(found == EFI_SUCCESS || found == EFI_NOT_FOUND, "fingerprint lookup status");
  (void)LogoFingerprintMismatch(b.pei().services());
  if (found != EFI_SUCCESS || flag != LOGO_FINGERPRINT_FLAG_CHECKED) {
    UINT16 checksum = 0;
    EFI_STATUS status = ReadDefaultLogoChecksum(&checksum);
    fuzzsupport::Require(status == EFI_SUCCESS || status == EFI_NOT_FOUND, "default logo lookup status");
  }

  auto scratch = fuzzsupport::ExactBuffer({}, LOGO_SCRATCH_SIZE);
  auto output = fuzzsupport::ExactBuffer({}, LOGO_STRIP_OUTPUT_SIZE);
  for (unsigned n = 0; n < StripsPerInput && firstStrip + n < LOGO_STRIP_COUNT; n++) {
    const LogoStripEntry& strip = LogoStripTable[firstStrip + n];
    EFI_STATUS status = ExtractStripFile(&strip.FileName, scratch.get(), output.get());
    fuzzsupport::Require(Documented(status), "strip extraction status is documented");
    if (EFI_ERROR(status)) break;
    BlitLogoStrip(output.get() + LOGO_STRIP_PIXEL_OFFSET, strip.X, strip.Y);
  }

  Erase(*flash, logoAt);
  Erase(*flash, mainAt);
  return 0;
}
