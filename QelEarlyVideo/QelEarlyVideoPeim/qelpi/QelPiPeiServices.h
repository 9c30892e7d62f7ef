// The PEI services table and PPI descriptors of the PI specification (volume 1), in the
// PI specification's field order. Only the services the module calls carry full signatures;
// the others are present so that every later field sits where the foundation puts it.
#pragma once

#include "QelPiBase.h"

// Under EDK2 these are MdePkg's (Pi/PiPeiCis.h, through PiPei.h).
#ifndef QEL_EDK2_BUILD

struct EFI_PEI_SERVICES;
struct EFI_PEI_NOTIFY_DESCRIPTOR;

#define EFI_PEI_PPI_DESCRIPTOR_PIC 0x00000001u
#define EFI_PEI_PPI_DESCRIPTOR_PPI 0x00000010u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK 0x00000020u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH 0x00000040u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES 0x00000060u
#define EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST 0x80000000u

struct EFI_PEI_PPI_DESCRIPTOR {
  UINTN Flags;
  EFI_GUID *Guid;
  VOID *Ppi;
};

typedef EFI_STATUS(EFIAPI *EFI_PEIM_NOTIFY_ENTRY_POINT)(EFI_PEI_SERVICES **PeiServices,
                                                         EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                                         VOID *Ppi);

struct EFI_PEI_NOTIFY_DESCRIPTOR {
  UINTN Flags;
  EFI_GUID *Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT Notify;
};

typedef VOID *EFI_PEI_FILE_HANDLE;

typedef EFI_STATUS(EFIAPI *EFI_PEIM_ENTRY_POINT2)(EFI_PEI_FILE_HANDLE FileHandle,
                                                   CONST EFI_PEI_SERVICES **PeiServices);

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};

#define PEI_SERVICES_SIGNATURE 0x5652455320494550ull  // "PEI SERV"

typedef EFI_STATUS(EFIAPI *EFI_PEI_INSTALL_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                                 CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_REINSTALL_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                                   CONST EFI_PEI_PPI_DESCRIPTOR *OldPpi,
                                                   CONST EFI_PEI_PPI_DESCRIPTOR *NewPpi);
typedef EFI_STATUS(EFIAPI *EFI_PEI_LOCATE_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                                CONST EFI_GUID *Guid, UINTN Instance,
                                                EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
                                                VOID **Ppi);
typedef EFI_STATUS(EFIAPI *EFI_PEI_NOTIFY_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                                CONST EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_HOB_LIST)(CONST EFI_PEI_SERVICES **PeiServices,
                                                  VOID **HobList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_CREATE_HOB)(CONST EFI_PEI_SERVICES **PeiServices, UINT16 Type,
                                                UINT16 Length, VOID **Hob);
typedef EFI_STATUS(EFIAPI *EFI_PEI_ALLOCATE_POOL)(CONST EFI_PEI_SERVICES **PeiServices,
                                                   UINTN Size, VOID **Buffer);
typedef EFI_STATUS(EFIAPI *EFI_PEI_REPORT_STATUS_CODE)(CONST EFI_PEI_SERVICES **PeiServices,
                                                        EFI_STATUS_CODE_TYPE Type,
                                                        EFI_STATUS_CODE_VALUE Value,
                                                        UINT32 Instance, CONST EFI_GUID *CallerId,
                                                        CONST EFI_STATUS_CODE_DATA *Data);
typedef EFI_STATUS(EFIAPI *EFI_PEI_UNUSED_SERVICE)(VOID);

struct EFI_PEI_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_PEI_INSTALL_PPI InstallPpi;
  EFI_PEI_REINSTALL_PPI ReInstallPpi;
  EFI_PEI_LOCATE_PPI LocatePpi;
  EFI_PEI_NOTIFY_PPI NotifyPpi;
  EFI_PEI_UNUSED_SERVICE GetBootMode;
  EFI_PEI_UNUSED_SERVICE SetBootMode;
  EFI_PEI_GET_HOB_LIST GetHobList;
  EFI_PEI_CREATE_HOB CreateHob;
  EFI_PEI_UNUSED_SERVICE FfsFindNextVolume;
  EFI_PEI_UNUSED_SERVICE FfsFindNextFile;
  EFI_PEI_UNUSED_SERVICE FfsFindSectionData;
  EFI_PEI_UNUSED_SERVICE InstallPeiMemory;
  EFI_PEI_UNUSED_SERVICE AllocatePages;
  EFI_PEI_ALLOCATE_POOL AllocatePool;
  EFI_PEI_UNUSED_SERVICE CopyMem;
  EFI_PEI_UNUSED_SERVICE SetMem;
  EFI_PEI_REPORT_STATUS_CODE ReportStatusCode;
  EFI_PEI_UNUSED_SERVICE ResetSystem;
  VOID *CpuIo;
  VOID *PciCfg;
  EFI_PEI_UNUSED_SERVICE FfsFindFileByName;
  EFI_PEI_UNUSED_SERVICE FfsGetFileInfo;
  EFI_PEI_UNUSED_SERVICE FfsGetVolumeInfo;
  EFI_PEI_UNUSED_SERVICE RegisterForShadow;
  EFI_PEI_UNUSED_SERVICE FindSectionData3;
  EFI_PEI_UNUSED_SERVICE FfsGetFileInfo2;
  EFI_PEI_UNUSED_SERVICE ResetSystem2;
  EFI_PEI_UNUSED_SERVICE FreePages;
};
#endif  // QEL_EDK2_BUILD
