#include "Logo.h"

#include "FirmwareFileSearch.h"
#include "LogoStripTable.h"
#include "../pcipath/FrameBufferBase.h"
#include "../platform/DebugLog.h"
#include "../pcipath/VideoDevice.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"

BOOLEAN LogoFingerprintMismatch(CONST EFI_PEI_SERVICES **PeiServices) {
  UINT16 Fingerprint = 0;
  UINT8 Flag = 0;
  if (EFI_ERROR(ReadLogoFingerprint(&Fingerprint, &Flag))) {
    return TRUE;
  }
  // An integrator who packs a picture without a fingerprint asks for it to be shown regardless
  // of the default logo; only the checked form costs the main window's scan.
  if (Flag != LOGO_FINGERPRINT_FLAG_CHECKED) {
    return FALSE;
  }
  UINT16 Checksum = 0;
  if (EFI_ERROR(ReadDefaultLogoChecksum(&Checksum))) {
    return TRUE;
  }
  return Fingerprint != Checksum ? TRUE : FALSE;
}

VOID ShowFullScreenLogo(CONST EFI_PEI_SERVICES **PeiServices, BOOLEAN FingerprintMismatch) {
  // Without a device no strip would be drawn: neither pool nor flash is spent on them.
  if (VideoDeviceAbsent()) {
    QEL_LOG(LOG_PROGRESS, "logo: skipped, no graphics device");
    return;
  }
  if (FingerprintMismatch) {
    QEL_LOG(LOG_PROGRESS, "logo: skipped, its fingerprint does not match the default logo");
    return;
  }
  // Pool of this phase is never freed, so the buffers are taken once and reused by every strip.
  // The decoder is bounded to the scratch buffer's real size by the strip extraction, which also
  // refuses a strip that decodes to less than a full output buffer: a short strip would otherwise
  // show the previous strip's rows.
  VOID *Scratch = nullptr;
  VOID *Output = nullptr;
  if (EFI_ERROR(PeiAllocatePool(PeiServices, LOGO_SCRATCH_SIZE, &Scratch)) || Scratch == nullptr ||
      EFI_ERROR(PeiAllocatePool(PeiServices, LOGO_STRIP_OUTPUT_SIZE, &Output)) ||
      Output == nullptr) {
    QEL_LOG(LOG_PROGRESS, "logo: skipped, no pool for its buffers");
    return;
  }
  for (UINT32 Index = 0; Index < LOGO_STRIP_COUNT; Index++) {
    CONST LogoStripEntry *Strip = &LogoStripTable[Index];
    // A strip that cannot be had leaves the lines below it as they were rather than guessing.
    EFI_STATUS Status = DrawLogoStrip(Scratch, Output, &Strip->FileName, Strip->X, Strip->Y);
    if (EFI_ERROR(Status)) {
      QEL_LOG(LOG_PROGRESS, "logo: stopped at strip %d, status %8", Index, Status);
      return;
    }
  }
  QEL_LOG(LOG_PROGRESS, "logo: shown, %d strips", LOGO_STRIP_COUNT);
}

EFI_STATUS DrawLogoStrip(VOID *Scratch, VOID *Output, CONST EFI_GUID *FileName, UINT16 X,
                         UINT16 Y) {
  EFI_STATUS Status = ExtractStripFile(FileName, Scratch, Output);
  if (!EFI_ERROR(Status)) {
    BlitLogoStrip((CONST UINT8 *)Output + LOGO_STRIP_PIXEL_OFFSET, X, Y);
  }
  return Status;
}

BOOLEAN BlitLogoStrip(CONST UINT8 *Data, UINT16 X, UINT16 Y) {
  if (Data == nullptr) {
    return FALSE;
  }
  // The base is read at each strip, not once per picture: it is the placement's to move. The
  // destination runs on without a line stride because a strip is exactly one screen line wide.
  UINT32 Base = PcdGet32(PCD_FRAME_BUFFER_BASE);
  UINT32 Offset = ((UINT32)Y * LOGO_STRIP_WIDTH + (UINT32)X) * 4u;
  // Any module may write the base. A strip at base 0 or one that would run past 4 GiB would land
  // in low memory (the interrupt vectors, the boot's own data), so it is not drawn at all, as the
  // console does with such a frame; nor after the base token has shown it is not this platform's.
  CONST UINT32 StripBytes = LOGO_STRIP_WIDTH * LOGO_STRIP_HEIGHT * 4u;
  if (!FrameBufferUsable(Base, Offset + StripBytes)) {
    return TRUE;
  }
  UINT32 Destination = Base + Offset;
  for (UINT32 Line = 0; Line < LOGO_STRIP_HEIGHT; Line++) {
    // Rows are stored bottom-up, as in a bitmap.
    CONST UINT8 *Pixel = Data + (LOGO_STRIP_HEIGHT - 1u - Line) * LOGO_STORED_ROW_BYTES;
    for (UINT32 Column = 0; Column < LOGO_STRIP_WIDTH; Column++) {
      UINT32 Value = (UINT32)Pixel[0] | ((UINT32)Pixel[1] << 8) | ((UINT32)Pixel[2] << 16);
      MemoryWrite32(Destination, Value);
      Destination += 4u;
      Pixel += LOGO_STORED_PIXEL_BYTES;
    }
  }
  return TRUE;
}
