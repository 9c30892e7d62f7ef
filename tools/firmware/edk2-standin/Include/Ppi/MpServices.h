/** @file
  Stand-in: the PEI MP services PPI, with the names EDK2 builds use.
**/
#ifndef __PEI_MP_SERVICES_H__
#define __PEI_MP_SERVICES_H__

#define EFI_PEI_MP_SERVICES_PPI_GUID \
  { 0xee16160a, 0xe8be, 0x47a6, { 0x82, 0xa, 0xc6, 0x90, 0xd, 0xb0, 0x25, 0xa } }

/* Declared ahead because the function types below take a This pointer, while the structure itself
   is made of those function types. */
typedef struct _EFI_PEI_MP_SERVICES_PPI EFI_PEI_MP_SERVICES_PPI;

typedef struct {
  UINT32    Package;
  UINT32    Core;
  UINT32    Thread;
} EFI_CPU_PHYSICAL_LOCATION;

/* The members fill 24 bytes (8 + 4 + 12) without padding, so a buffer has the same layout whether
   UINT64 is aligned to 4 or to 8 bytes. */
typedef struct {
  UINT64                       ProcessorId;
  UINT32                       StatusFlag;
  EFI_CPU_PHYSICAL_LOCATION    Location;
} EFI_PROCESSOR_INFORMATION;

/* The first count includes disabled processors. Processor numbers run up to that count minus one,
   so a loop over numbers is bounded by it and not by the enabled count. */
typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS)(
  IN  CONST EFI_PEI_SERVICES  **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI *This,
  OUT UINTN                   *NumberOfProcessors,
  OUT UINTN                   *NumberOfEnabledProcessors
  );

typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_GET_PROCESSOR_INFORMATION)(
  IN  CONST EFI_PEI_SERVICES     **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI    *This,
  IN  UINTN                      ProcessorNumber,
  OUT EFI_PROCESSOR_INFORMATION  *ProcessorInfoBuffer
  );

/* With SingleThread TRUE the processors run Procedure one after another, with FALSE all at once,
   so Procedure must then cope with sharing ProcedureArgument. A timeout of 0 means waiting without
   a limit. */
typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_STARTUP_ALL_APS)(
  IN  CONST EFI_PEI_SERVICES   **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI  *This,
  IN  EFI_AP_PROCEDURE         Procedure,
  IN  BOOLEAN                  SingleThread,
  IN  UINTN                    TimeoutInMicroSeconds,
  IN  VOID                     *ProcedureArgument      OPTIONAL
  );

typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_STARTUP_THIS_AP)(
  IN  CONST EFI_PEI_SERVICES   **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI  *This,
  IN  EFI_AP_PROCEDURE         Procedure,
  IN  UINTN                    ProcessorNumber,
  IN  UINTN                    TimeoutInMicroseconds,
  IN  VOID                     *ProcedureArgument      OPTIONAL
  );

typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_SWITCH_BSP)(
  IN  CONST EFI_PEI_SERVICES   **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI  *This,
  IN  UINTN                    ProcessorNumber,
  IN  BOOLEAN                  EnableOldBSP
  );

/* HealthFlag is a pointer so that it can be left out: NULL changes only the enabled state. */
typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_ENABLEDISABLEAP)(
  IN  CONST EFI_PEI_SERVICES   **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI  *This,
  IN  UINTN                    ProcessorNumber,
  IN  BOOLEAN                  EnableAP,
  IN  UINT32                   *HealthFlag OPTIONAL
  );

typedef
EFI_STATUS
(EFIAPI *EFI_PEI_MP_SERVICES_WHOAMI)(
  IN  CONST EFI_PEI_SERVICES   **PeiServices,
  IN  EFI_PEI_MP_SERVICES_PPI  *This,
  OUT UINTN                    *ProcessorNumber
  );

/* Callers reach each service by its offset in this table, so members must not be reordered. Each
   one takes the table itself as This, after the PEI services pointer. */
struct _EFI_PEI_MP_SERVICES_PPI {
  EFI_PEI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS     GetNumberOfProcessors;
  EFI_PEI_MP_SERVICES_GET_PROCESSOR_INFORMATION    GetProcessorInfo;
  EFI_PEI_MP_SERVICES_STARTUP_ALL_APS              StartupAllAPs;
  EFI_PEI_MP_SERVICES_STARTUP_THIS_AP              StartupThisAP;
  EFI_PEI_MP_SERVICES_SWITCH_BSP                   SwitchBSP;
  EFI_PEI_MP_SERVICES_ENABLEDISABLEAP              EnableDisableAP;
  EFI_PEI_MP_SERVICES_WHOAMI                       WhoAmI;
};

extern EFI_GUID gEfiPeiMpServicesPpiGuid;

#endif
