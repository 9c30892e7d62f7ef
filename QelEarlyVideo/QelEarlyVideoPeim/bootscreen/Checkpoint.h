// Status codes turned into one-byte checkpoints, shown in the bottom-right corner of the screen
// and written where the platform's POST display and its checkpoint byte pick them up.
#pragma once

#include "../qelpi/QelPiPeiServices.h"

#define CHECKPOINT_COLUMN_HIGH 123
#define CHECKPOINT_COLUMN_LOW 124
#define CHECKPOINT_ROW 39
#define CHECKPOINT_BYTE_ADDRESS 0xFED40F80u
#define CHECKPOINT_PORT 0x80

struct CheckpointEntry {
  UINT32 Value;  // the whole status code value; 0 ends the table
  UINT8 Checkpoint;
};

#define CHECKPOINT_TABLE_PAIRS 28u
extern CONST CheckpointEntry CheckpointTable[CHECKPOINT_TABLE_PAIRS + 1];

// The checkpoint of a status code, or 0 when the code gives none.
UINT8 CheckpointFor(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value);

EFI_STATUS EFIAPI CheckpointListener(CONST EFI_PEI_SERVICES **PeiServices,
                                     EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                     UINT32 Instance, CONST EFI_GUID *CallerId,
                                     CONST EFI_STATUS_CODE_DATA *Data);

VOID ShowCheckpoint(CONST EFI_PEI_SERVICES **PeiServices, UINT8 Checkpoint);
