/** @file
  Stand-in: PI definitions shared by every phase, with the names and values EDK2 builds use.
**/
#ifndef __PI_MULTIPHASE_H__
#define __PI_MULTIPHASE_H__

#include <Uefi/UefiMultiPhase.h>
#include <Pi/PiFirmwareVolume.h>
#include <Pi/PiFirmwareFile.h>
#include <Pi/PiBootMode.h>
#include <Pi/PiHob.h>
#include <Pi/PiDependency.h>
#include <Pi/PiStatusCode.h>

#define DXE_ERROR(a)  (MAX_BIT | (MAX_BIT >> 2) | (a))

#define EFI_REQUEST_UNLOAD_IMAGE  DXE_ERROR (1)
#define EFI_NOT_AVAILABLE_YET     DXE_ERROR (2)

#define PI_ENCODE_WARNING(a)  ((MAX_BIT >> 2) | (a))
#define PI_ENCODE_ERROR(a)    (MAX_BIT | (MAX_BIT >> 2) | (a))
#define EFI_INTERRUPT_PENDING  PI_ENCODE_ERROR (0)
#define EFI_WARN_INTERRUPT_SOURCE_PENDING  PI_ENCODE_WARNING (0)
#define EFI_WARN_INTERRUPT_SOURCE_QUIESCED  PI_ENCODE_WARNING (1)

typedef
VOID
(EFIAPI *EFI_AP_PROCEDURE)(
  IN OUT VOID  *Buffer
  );

#endif
