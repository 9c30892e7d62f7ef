/** @file
  Stand-in: the PEI graphics PPI, with the names EDK2 builds use.
**/
#ifndef __PEI_GRAPHICS_PPI_H__
#define __PEI_GRAPHICS_PPI_H__

#include <Protocol/GraphicsOutput.h>

/* A PPI is looked up by this GUID alone, so its value and the table layout below belong together. */
#define EFI_PEI_GRAPHICS_PPI_GUID \
  { 0x6ecd1463, 0x4a4a, 0x461b, { 0xaf, 0x5f, 0x5a, 0x33, 0xe3, 0xb2, 0x16, 0x2b } }

typedef
EFI_STATUS
(EFIAPI *EFI_PEI_GRAPHICS_INIT)(
  IN VOID  *GraphicsPolicyPtr
  );

typedef
EFI_STATUS
(EFIAPI *EFI_PEI_GRAPHICS_GET_MODE)(
  IN OUT EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE  *Mode
  );

/* The member order is the binary layout both sides share: with the two pointers swapped, a caller
   asking for the mode would start the initialisation instead. */
typedef struct _EFI_PEI_GRAPHICS_PPI {
  EFI_PEI_GRAPHICS_INIT        GraphicsPpiInit;
  EFI_PEI_GRAPHICS_GET_MODE    GraphicsPpiGetMode;
} EFI_PEI_GRAPHICS_PPI;

extern EFI_GUID  gEfiPeiGraphicsPpiGuid;

#endif
