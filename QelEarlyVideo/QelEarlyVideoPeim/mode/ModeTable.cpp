#include "ModeTable.h"

// Builds an entry from a literal, so that names of all twelve characters need no terminator.
template <UINTN N>
static constexpr ModeTableEntry Mode(const CHAR8 (&Name)[N], UINT32 Width, UINT32 Height,
                                     UINT32 BitsPerPixel) {
  static_assert(N - 1 <= MODE_NAME_LENGTH, "a mode name has at most twelve characters");
  ModeTableEntry Entry{};
  for (UINTN Index = 0; Index + 1 < N; Index++) {
    Entry.Name[Index] = Name[Index];
  }
  Entry.Width = Width;
  Entry.Height = Height;
  Entry.BitsPerPixel = BitsPerPixel;
  return Entry;
}

extern constexpr ModeTableEntry ModeTable[17] = {
    Mode("mode3+", 720, 400, TEXT_MODE_BITS_PER_PIXEL),
    Mode("640x480x8", 640, 480, 8),
    Mode("640x480x16", 640, 480, 16),
    Mode("640x480x32", 640, 480, 32),
    Mode("800x600x8", 800, 600, 8),
    Mode("800x600x16", 800, 600, 16),
    Mode("800x600x32", 800, 600, 32),
    Mode("1024x768x8", 1024, 768, 8),
    Mode("1024x768x16", 1024, 768, 16),
    Mode("1024x768x32", 1024, 768, 32),
    Mode("1280x1024x8", 1280, 1024, 8),
    Mode("1280x1024x16", 1280, 1024, 16),
    Mode("1280x1024x32", 1280, 1024, 32),
    Mode("1600x1200x8", 1600, 1200, 8),
    Mode("1600x1200x16", 1600, 1200, 16),
    Mode("1600x1200x32", 1600, 1200, 32),
    Mode("end", 0, 0, 0),
};

extern constexpr StandardRegisterSet TextModeRegisters = {
    0x67,
    {0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x52, 0x9E, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9E, 0x80, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39,
     0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
};

extern constexpr StandardRegisterSet Registers8Bpp = {
    0x2F,
    {0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x40, 0xE7, 0x04, 0xA3, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
     0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
};

// Direct colour differs from the palette modes only in GR05: no 256-colour shift mode.
static constexpr StandardRegisterSet DirectColourRegisters() {
  StandardRegisterSet Set = Registers8Bpp;
  Set.Graphics[5] = 0x00;
  return Set;
}
extern constexpr StandardRegisterSet Registers16Bpp = DirectColourRegisters();
extern constexpr StandardRegisterSet Registers32Bpp = DirectColourRegisters();

// Flags 0xF1 on the 640 record turn on both 8-pixel borders; the others have none.
//                                        HT    HD    HFP  HSW  VT    VD    VFP VSW clk flags rate ri code
extern constexpr ModeTiming Timing640x480 = {800, 640, 8, 96, 525, 480, 2, 2, 0, 0xF1, 60, 1, 0x2E};
extern constexpr ModeTiming Timing800x600 = {1056, 800, 40, 128, 628, 600, 1, 4, 4, 0x01, 60, 2, 0x30};
extern constexpr ModeTiming Timing1024x768 = {1344, 1024, 24, 136, 806, 768, 3, 6, 8, 0xC1, 60, 1, 0x31};
extern constexpr ModeTiming Timing1280x1024 = {1688, 1280, 48, 112, 1066, 1024, 1, 3, 12, 0x01, 60, 1, 0x32};
extern constexpr ModeTiming Timing1600x1200 = {2160, 1600, 64, 192, 1250, 1200, 1, 3, 15, 0x01, 60, 1, 0x33};

// An entry's name ends at its first NUL or at the end of its field; the requested name at its
// NUL, so a longer request never matches a full-length entry and nothing past either end is read.
static BOOLEAN NameMatches(CONST CHAR8 *EntryName, CONST CHAR8 *Name) {
  UINTN Index = 0;
  for (; Index < MODE_NAME_LENGTH && EntryName[Index] != 0; Index++) {
    if (Name[Index] != EntryName[Index]) {
      return FALSE;
    }
  }
  return Name[Index] == 0;
}

static CONST StandardRegisterSet *RegistersForDepth(UINT32 BitsPerPixel) {
  switch (BitsPerPixel) {
    case TEXT_MODE_BITS_PER_PIXEL:
      return &TextModeRegisters;
    case 8:
      return &Registers8Bpp;
    case 16:
      return &Registers16Bpp;
    case 24:
    case 32:
      return &Registers32Bpp;
    default:
      return nullptr;
  }
}

static CONST ModeTiming *TimingForWidth(UINT32 Width) {
  switch (Width) {
    case 640:
    case 720:
      return &Timing640x480;
    case 800:
      return &Timing800x600;
    case 1024:
      return &Timing1024x768;
    case 1280:
      return &Timing1280x1024;
    case 1600:
      return &Timing1600x1200;
    default:
      return nullptr;
  }
}

BOOLEAN FindMode(CONST CHAR8 *Name, ModeDescriptor *Descriptor) {
  if (Name == nullptr || Descriptor == nullptr) {
    return FALSE;
  }
  CONST ModeTableEntry *Entry = ModeTable;
  for (;; Entry++) {
    // The closing entry is tested first, so that "end" itself is never a match.
    if (NameMatches(Entry->Name, "end")) {
      return FALSE;
    }
    if (NameMatches(Entry->Name, Name)) {
      break;
    }
  }
  Descriptor->Width = Entry->Width;
  Descriptor->Height = Entry->Height;
  Descriptor->BitsPerPixel = Entry->BitsPerPixel;
  Descriptor->StandardRegisters = RegistersForDepth(Entry->BitsPerPixel);
  if (Descriptor->StandardRegisters == nullptr) {
    return FALSE;
  }
  Descriptor->Timing = TimingForWidth(Entry->Width);
  return Descriptor->Timing != nullptr;
}
