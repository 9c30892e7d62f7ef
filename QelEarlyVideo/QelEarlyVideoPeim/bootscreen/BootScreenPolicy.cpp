#include "BootScreenPolicy.h"

#include "Logo.h"
#include "../console/TextConsolePpi.h"
#include "../qelpi/QelPiPpis.h"
#include "../platform/DebugLog.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PeiServicesLib.h"

// Vendor GUID of "Setup", which "IntelSetup" shares.
static CONST EFI_GUID SetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
static CONST EFI_GUID QuorvinSetupVariableGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

static CONST CHAR16 SetupVariableName[] = u"Setup";
static CONST CHAR16 QuorvinSetupVariableName[] = u"QuorvinSetup";
static CONST CHAR16 IntelSetupVariableName[] = u"IntelSetup";

static CONST UINT8 InitialisingLine[] = "  System Initializing.. ";
static CONST UINT8 InitialisingDot[] = ".";
static CONST UINT8 ZivarMarker[] = "ZIVAR";
static CONST UINT8 DazarMarker[] = " DAZAR";

// Offsets of the bytes this policy tests.
#define SETUP_INK_BYTE 8u
#define SETUP_BACKGROUND_BYTE 9u
#define SETUP_LINE_BYTE 11u
#define SETUP_DAZAR_BYTE 320u
#define SETUP_LOGO_BYTE 3801u
#define QUORVIN_SETUP_LOGO_BYTE 81u
#define INTEL_SETUP_ZIVAR_BYTE 215u

// One buffer serves the three reads in turn, so the stack holds the largest variable once; each
// read still offers only its own variable's size, which is what decides buffer-too-small.
#define VARIABLE_BUFFER_SIZE SETUP_VARIABLE_SIZE

// A variable as far as it was read. The returned size bounds what counts as present: a byte
// beyond a short variable was never stored, so it is treated like an unread one and the switch
// it would set keeps its default.
struct VariableView {
  BOOLEAN Read;
  UINTN Size;
  CONST UINT8 *Data;
};

static VOID ReadVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables, CONST CHAR16 *Name,
                         CONST EFI_GUID *Guid, UINT32 Size, UINT8 *Buffer, VariableView *View) {
  UINTN DataSize = Size;
  EFI_STATUS Status = Variables->GetVariable(Variables, Name, Guid, nullptr, &DataSize, Buffer);
  View->Read = EFI_ERROR(Status) ? FALSE : TRUE;
  // A provider that claims more than it was offered cannot have stored it in this buffer.
  View->Size = DataSize < Size ? DataSize : Size;
  View->Data = Buffer;
}

static BOOLEAN HasByte(CONST VariableView *View, UINT32 Offset) {
  return View->Read && Offset < View->Size;
}

// TRUE only when the byte was stored and holds 0: the switches that a zero turns off.
static BOOLEAN ByteIsZero(CONST VariableView *View, UINT32 Offset) {
  return HasByte(View, Offset) && View->Data[Offset] == 0;
}

// TRUE only when the byte was stored and holds something else: the markers a non-zero turns on.
static BOOLEAN ByteIsSet(CONST VariableView *View, UINT32 Offset) {
  return HasByte(View, Offset) && View->Data[Offset] != 0;
}

// Each nibble that "Setup" does not supply falls back to its part of white on black.
static UINT8 SetupAttribute(CONST VariableView *Setup) {
  UINT8 Ink = HasByte(Setup, SETUP_INK_BYTE) ? (UINT8)(Setup->Data[SETUP_INK_BYTE] & 0x0F)
                                             : (UINT8)(BOOT_SCREEN_DEFAULT_ATTRIBUTE >> 4);
  UINT8 Background = HasByte(Setup, SETUP_BACKGROUND_BYTE)
                         ? (UINT8)(Setup->Data[SETUP_BACKGROUND_BYTE] & 0x0F)
                         : (UINT8)(BOOT_SCREEN_DEFAULT_ATTRIBUTE & 0x0F);
  return (UINT8)((Ink << 4) | Background);
}

// The fingerprint check's answer, asked for at most once per boot: the colours and the logo step
// both depend on it, and each check scans the main firmware window.
struct FingerprintAnswer {
  BOOLEAN Known;
  BOOLEAN Mismatch;
};

static BOOLEAN FingerprintMismatch(CONST EFI_PEI_SERVICES **PeiServices, FingerprintAnswer *Answer) {
  if (!Answer->Known) {
    Answer->Mismatch = LogoFingerprintMismatch(PeiServices);
    Answer->Known = TRUE;
  }
  return Answer->Mismatch;
}

[[maybe_unused]] static CONST CHAR8 *OnOff(BOOLEAN On) { return On ? "on" : "off"; }

VOID ApplyBootScreenPolicy(CONST EFI_PEI_SERVICES **PeiServices) {
  FingerprintAnswer Fingerprint = {FALSE, FALSE};
  BOOLEAN LogoOn = TRUE;
  BOOLEAN LineOn = TRUE;
  BOOLEAN ZivarOn = FALSE;
  BOOLEAN DazarOn = FALSE;
  // Without the variable interface the line still goes up, in white on black, and the markers,
  // which only a setup byte can ask for, stay off.
  UINT8 TextAttribute = BOOT_SCREEN_DEFAULT_ATTRIBUTE;

  VOID *Ppi = nullptr;
  if (!EFI_ERROR(PeiLocatePpi(PeiServices, &PeiReadOnlyVariable2PpiGuid, &Ppi)) && Ppi != nullptr) {
    CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = (CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *)Ppi;
    UINT8 Buffer[VARIABLE_BUFFER_SIZE];
    VariableView View;

    // The buffer is reused, so every decision a variable makes is taken before the next read.
    ReadVariable(Variables, SetupVariableName, &SetupVariableGuid, SETUP_VARIABLE_SIZE, Buffer,
                 &View);
    BOOLEAN SetupRead = View.Read;
    if (ByteIsZero(&View, SETUP_LINE_BYTE)) {
      LineOn = FALSE;
    }
    DazarOn = ByteIsSet(&View, SETUP_DAZAR_BYTE);
    BOOLEAN SetupLogoOff = ByteIsZero(&View, SETUP_LOGO_BYTE);
    // An unread "Setup" gives the rule's own default, white on black.
    UINT8 Attribute = SetupRead ? SetupAttribute(&View) : (UINT8)BOOT_SCREEN_DEFAULT_ATTRIBUTE;

    ReadVariable(Variables, QuorvinSetupVariableName, &QuorvinSetupVariableGuid,
                 QUORVIN_SETUP_VARIABLE_SIZE, Buffer, &View);
    BOOLEAN QuorvinRead = View.Read;
    BOOLEAN QuorvinLogoOff = ByteIsZero(&View, QUORVIN_SETUP_LOGO_BYTE);
    if (SetupRead && QuorvinRead && (SetupLogoOff || QuorvinLogoOff)) {
      LogoOn = FALSE;
    }

    ReadVariable(Variables, IntelSetupVariableName, &SetupVariableGuid, INTEL_SETUP_VARIABLE_SIZE,
                 Buffer, &View);
    ZivarOn = ByteIsSet(&View, INTEL_SETUP_ZIVAR_BYTE);

    // An unread "QuorvinSetup" leaves both attributes at the rule's default; a stored byte 81 of
    // 0 asks for white on black outright, without the cost of the fingerprint check.
    UINT8 SecondAttribute = BOOT_SCREEN_DEFAULT_ATTRIBUTE;
    if (QuorvinRead && !QuorvinLogoOff) {
      SecondAttribute = Attribute;
      TextAttribute = FingerprintMismatch(PeiServices, &Fingerprint)
                          ? (UINT8)BOOT_SCREEN_DEFAULT_ATTRIBUTE
                          : Attribute;
    }
    // Published before the console is looked up, so that later drawing has colours even when
    // this boot draws nothing.
    PcdSet8(PCD_TEXT_ATTRIBUTE, TextAttribute);
    PcdSet8(PCD_SECOND_TEXT_ATTRIBUTE, SecondAttribute);
  } else {
    QEL_LOG(LOG_PROGRESS, "boot screen: no variable service, the defaults");
  }
  QEL_LOG(LOG_PROGRESS, "boot screen: logo %s, line %s, ZIVAR %s, DAZAR %s, attribute %2",
      OnOff(LogoOn), OnOff(LineOn), OnOff(ZivarOn), OnOff(DazarOn), TextAttribute);

  VOID *ConsolePpi = nullptr;
  if (EFI_ERROR(PeiLocatePpi(PeiServices, &TextConsolePpiGuid, &ConsolePpi)) ||
      ConsolePpi == nullptr) {
    QEL_LOG(LOG_PROGRESS, "boot screen: no console, nothing drawn");
    return;
  }
  CONST TextConsolePpi *Console = (CONST TextConsolePpi *)ConsolePpi;
  // The picture goes first: the text is meant to stand over it.
  if (LogoOn) {
    ShowFullScreenLogo(PeiServices, FingerprintMismatch(PeiServices, &Fingerprint));
  }
  if (LineOn) {
    Console->PutString(0, INITIALISING_LINE_ROW, TextAttribute, InitialisingLine);
    // The string ends in a blank so that the line reads with three dots once the third is set.
    Console->PutString(INITIALISING_DOT_COLUMN, INITIALISING_LINE_ROW, TextAttribute,
                       InitialisingDot);
  }
  if (ZivarOn) {
    Console->PutString(ZIVAR_MARKER_COLUMN, MARKER_ROW, TextAttribute, ZivarMarker);
  }
  if (DazarOn) {
    Console->PutString(DAZAR_MARKER_COLUMN, MARKER_ROW, TextAttribute, DazarMarker);
  }
}
