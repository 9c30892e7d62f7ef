// The text console other modules call: six operations in this slot order, each taking only its
// arguments (no interface pointer). 128 x 40 cells of 8 x 19 pixels on the 1024 x 768 screen.
#pragma once

#include "../pi/PiPeiServices.h"

typedef EFI_STATUS(EFIAPI *TEXT_CONSOLE_CLEAR_SCREEN)(VOID);
typedef EFI_STATUS(EFIAPI *TEXT_CONSOLE_ENABLE_CURSOR)(UINT8 Visible);
typedef VOID(EFIAPI *TEXT_CONSOLE_PUT_CHAR)(UINT8 Column, UINT8 Row, UINT8 Attribute, UINT8 Char);
typedef VOID(EFIAPI *TEXT_CONSOLE_FILL_LINE)(UINT8 Row);
typedef UINT8(EFIAPI *TEXT_CONSOLE_PUT_STRING)(UINT8 Column, UINT8 Row, UINT8 Attribute,
                                                CONST UINT8 *String);
typedef VOID(EFIAPI *TEXT_CONSOLE_PUT_STATUS_LINE)(UINT8 Row, CONST UINT8 *String);

struct TextConsolePpi {
  TEXT_CONSOLE_CLEAR_SCREEN ClearScreen;
  TEXT_CONSOLE_ENABLE_CURSOR EnableCursor;
  TEXT_CONSOLE_PUT_CHAR PutChar;
  TEXT_CONSOLE_FILL_LINE FillLine;
  TEXT_CONSOLE_PUT_STRING PutString;
  TEXT_CONSOLE_PUT_STATUS_LINE PutStatusLine;
};

extern const TextConsolePpi TextConsole;
extern const EFI_PEI_PPI_DESCRIPTOR TextConsolePpiDescriptor;
