// The PPIs of other modules that this module calls, laid out as the PI specification defines them.
#pragma once

#include "QelPiPeiServices.h"

#ifdef QEL_EDK2_BUILD
#include <Ppi/MpServices.h>
#include <Ppi/ReadOnlyVariable2.h>
#include <Ppi/ReportStatusCodeHandler.h>
#else
// EFI_PEI_READ_ONLY_VARIABLE2_PPI
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI;
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_VARIABLE2)(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This,
                                                   CONST CHAR16 *VariableName,
                                                   CONST EFI_GUID *VariableGuid,
                                                   UINT32 *Attributes, UINTN *DataSize,
                                                   VOID *Data);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_NEXT_VARIABLE_NAME2)(
    CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *VariableNameSize, CHAR16 *VariableName,
    EFI_GUID *VariableGuid);
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI {
  EFI_PEI_GET_VARIABLE2 GetVariable;
  EFI_PEI_GET_NEXT_VARIABLE_NAME2 NextVariableName;
};

// EFI_PEI_RSC_HANDLER_PPI
typedef EFI_STATUS(EFIAPI *EFI_PEI_RSC_HANDLER_CALLBACK)(CONST EFI_PEI_SERVICES **PeiServices,
                                                          EFI_STATUS_CODE_TYPE Type,
                                                          EFI_STATUS_CODE_VALUE Value,
                                                          UINT32 Instance,
                                                          CONST EFI_GUID *CallerId,
                                                          CONST EFI_STATUS_CODE_DATA *Data);
typedef EFI_STATUS(EFIAPI *EFI_PEI_RSC_HANDLER_REGISTER)(EFI_PEI_RSC_HANDLER_CALLBACK Callback);
typedef EFI_STATUS(EFIAPI *EFI_PEI_RSC_HANDLER_UNREGISTER)(EFI_PEI_RSC_HANDLER_CALLBACK Callback);
struct EFI_PEI_RSC_HANDLER_PPI {
  EFI_PEI_RSC_HANDLER_REGISTER Register;
  EFI_PEI_RSC_HANDLER_UNREGISTER Unregister;
};

// EFI_PEI_MP_SERVICES_PPI
struct EFI_PEI_MP_SERVICES_PPI;
typedef VOID(EFIAPI *EFI_AP_PROCEDURE)(VOID *ProcedureArgument);
typedef EFI_STATUS(EFIAPI *EFI_PEI_MP_SERVICES_STARTUP_ALL_APS)(
    CONST EFI_PEI_SERVICES **PeiServices, EFI_PEI_MP_SERVICES_PPI *This,
    EFI_AP_PROCEDURE Procedure, BOOLEAN SingleThread, UINTN TimeoutInMicroSeconds,
    VOID *ProcedureArgument);
typedef EFI_STATUS(EFIAPI *EFI_PEI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS)(
    CONST EFI_PEI_SERVICES **PeiServices, EFI_PEI_MP_SERVICES_PPI *This,
    UINTN *NumberOfProcessors, UINTN *NumberOfEnabledProcessors);
typedef EFI_STATUS(EFIAPI *EFI_PEI_MP_SERVICES_UNUSED)(VOID);
struct EFI_PEI_MP_SERVICES_PPI {
  EFI_PEI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS GetNumberOfProcessors;
  EFI_PEI_MP_SERVICES_UNUSED GetProcessorInfo;
  EFI_PEI_MP_SERVICES_STARTUP_ALL_APS StartupAllAPs;
  EFI_PEI_MP_SERVICES_UNUSED StartupThisAP;
  EFI_PEI_MP_SERVICES_UNUSED SwitchBSP;
  EFI_PEI_MP_SERVICES_UNUSED EnableDisableAP;
  EFI_PEI_MP_SERVICES_UNUSED WhoAmI;
};
#endif  // QEL_EDK2_BUILD

// The platform PCD database PPI: a table of 32-bit function pointers. The module calls
// entries 1 (get 8 bits), 3 (get 32), 4 (get 64), 15 (set 8) and 17 (set 32); each takes the
// token number first. The table is 32-bit on every target, so entries are plain words.
#define PCD_PPI_GET8 1
#define PCD_PPI_GET16 2
#define PCD_PPI_GET32 3
#define PCD_PPI_GET64 4
#define PCD_PPI_SET8 15
#define PCD_PPI_SET16 16
#define PCD_PPI_SET32 17
#define PCD_PPI_ENTRY_COUNT 24

typedef UINT8(EFIAPI *PCD_PPI_GET8_FUNCTION)(UINTN TokenNumber);
typedef UINT32(EFIAPI *PCD_PPI_GET32_FUNCTION)(UINTN TokenNumber);
typedef UINT64(EFIAPI *PCD_PPI_GET64_FUNCTION)(UINTN TokenNumber);
typedef EFI_STATUS(EFIAPI *PCD_PPI_SET8_FUNCTION)(UINTN TokenNumber, UINT8 Value);
typedef EFI_STATUS(EFIAPI *PCD_PPI_SET32_FUNCTION)(UINTN TokenNumber, UINT32 Value);

struct PCD_PPI {
  UINT32 Function[PCD_PPI_ENTRY_COUNT];
};
static_assert(sizeof(PCD_PPI) == 4 * PCD_PPI_ENTRY_COUNT, "PCD PPI is a table of 32-bit words");
