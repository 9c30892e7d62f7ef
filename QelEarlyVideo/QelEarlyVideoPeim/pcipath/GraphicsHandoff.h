// The graphics hand-off for the later phases: the PEI graphics PPI and the two graphics HOBs
// (information: frame-buffer base, size and mode; device: IDs, revision and the frame buffer's
// BAR), from which a GOP-from-HOB driver keeps the module's picture on screen without a chip
// driver of its own.
//
// The module has no writable globals, so the mode data lives in the information HOB, which the
// PPI's GetMode reads anew on every call (HOBs move once permanent memory is installed: no pointer
// to one is kept). The frame-buffer base there follows every base the module sets and that holds
// (SetFrameBufferBase); a frame buffer marked unusable retires both HOBs, and GetMode then finds
// nothing. The build setting QEL_GRAPHICS_HANDOFF=0 leaves all of it out.
#pragma once

#include "../chip/VideoDeviceContext.h"
#include "../mode/ModeTable.h"
#include "../qelpi/QelPiGraphics.h"
#include "../qelpi/QelPiPeiServices.h"

// The mode the bring-up set, on the device it set it on: creates both HOBs and installs the PPI.
// Nothing when the frame buffer is unusable or the HOB space has no room for both.
VOID PublishGraphicsHandoff(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode);
// The frame buffer now lies at FrameBufferBase; nothing when no hand-off was published.
VOID MoveGraphicsHandoff(UINT32 FrameBufferBase);
// The frame buffer cannot be used: the hand-off's HOBs are retired (made unused HOBs).
VOID RetireGraphicsHandoff(VOID);

// The PPI's operations.
EFI_STATUS EFIAPI GraphicsPpiInit(VOID *GraphicsPolicyPtr);
EFI_STATUS EFIAPI GraphicsPpiGetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode);

extern const EFI_PEI_PPI_DESCRIPTOR GraphicsPpiDescriptor;

// Index of the frame buffer's base-address register in the graphics function's header.
#define GRAPHICS_FRAME_BUFFER_BAR 0
