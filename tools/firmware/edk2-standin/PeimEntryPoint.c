/** @file
  Stand-in for the PEIM entry-point library: the image's entry runs the library constructors and
  then the module's entry, both through the generated AutoGen.c.
**/
#include <PiPei.h>
#include <Library/PeimEntryPoint.h>
#include <Library/DebugLib.h>

EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_PEI_FILE_HANDLE       FileHandle,
  IN CONST EFI_PEI_SERVICES    **PeiServices
  )
{
  if (_gPeimRevision != 0) {
    ASSERT ((*PeiServices)->Hdr.Revision >= _gPeimRevision);
  }

  ProcessLibraryConstructorList (FileHandle, PeiServices);
  return ProcessModuleEntryPointList (FileHandle, PeiServices);
}

EFI_STATUS
EFIAPI
EfiMain (
  IN EFI_PEI_FILE_HANDLE       FileHandle,
  IN CONST EFI_PEI_SERVICES    **PeiServices
  )
{
  return _ModuleEntryPoint (FileHandle, PeiServices);
}
