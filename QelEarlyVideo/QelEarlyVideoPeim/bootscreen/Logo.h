// The full-screen boot picture: 48 compressed strips from the logo data window, drawn from the
// top while the stored fingerprint vouches for the platform's default logo.
#pragma once

#include "../qelpi/QelPiPeiServices.h"

#define LOGO_STORED_PIXEL_BYTES 3u
#define LOGO_STORED_ROW_BYTES (1024u * LOGO_STORED_PIXEL_BYTES)
#define LOGO_STRIP_PIXEL_OFFSET 4u  // the encapsulated section's header comes first

// TRUE when the picture must not be shown.
BOOLEAN LogoFingerprintMismatch(CONST EFI_PEI_SERVICES **PeiServices);
// Draws the picture unless FingerprintMismatch, the answer of LogoFingerprintMismatch that the
// caller already holds: flash reads have no side effects, so asking again could only repeat the
// scan of the main window, the longest wait of the boot screen.
VOID ShowFullScreenLogo(CONST EFI_PEI_SERVICES **PeiServices, BOOLEAN FingerprintMismatch);
EFI_STATUS DrawLogoStrip(VOID *Scratch, VOID *Output, CONST EFI_GUID *FileName, UINT16 X,
                         UINT16 Y);
// Data: the first stored pixel row (rows are stored bottom-up). FALSE only when Data is null. A
// strip that would run past 4 GiB from the frame-buffer base is not drawn.
BOOLEAN BlitLogoStrip(CONST UINT8 *Data, UINT16 X, UINT16 Y);
