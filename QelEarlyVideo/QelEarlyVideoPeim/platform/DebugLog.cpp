#include "DebugLog.h"

#include "PeiServicesLib.h"

#if QEL_LOG_LEVEL > 0

VOID LogLine::Put(CHAR8 Character) {
  // One byte stays for the terminator.
  if (Length + 1 < LOG_LINE_CAPACITY) {
    Buffer[Length++] = Character;
  }
}

LogLine &LogLine::Text(CONST CHAR8 *Text) {
  for (; Text != nullptr && *Text != 0; Text++) {
    Put(*Text);
  }
  return *this;
}

LogLine &LogLine::Dec(UINT32 Value) {
  CHAR8 Digits[10];
  UINT32 Count = 0;
  do {
    Digits[Count++] = (CHAR8)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count != 0) {
    Put(Digits[--Count]);
  }
  return *this;
}

LogLine &LogLine::Hex(UINT32 Value, UINT32 Digits) {
  if (Digits == 0 || Digits > 8) {
    Digits = 8;
  }
  for (UINT32 Shift = Digits * 4; Shift != 0;) {
    Shift -= 4;
    UINT32 Nibble = (Value >> Shift) & 0xF;  // digits above the width are not shown
    Put((CHAR8)(Nibble < 10 ? '0' + Nibble : 'A' + Nibble - 10));
  }
  return *this;
}

LogLine &LogLine::Code(UINT32 Type, UINT32 Value) {
  return Text(" (error ").Hex(Type, 8).Text("/").Hex(Value, 8).Text(")");
}

LogLine &LogLine::Pci(UINT32 Address) {
  Hex(Address >> 20, 2);
  Put(':');
  Hex((Address >> 15) & 0x1F, 2);
  Put('.');
  return Hex((Address >> 12) & 7, 1);
}

VOID LogFormat(CONST CHAR8 *Format, CONST LogValue *Values) {
  LogLine Line;
  for (; *Format != 0; Format++) {
    if (*Format != '%' || Format[1] == 0) {
      Line.Put(*Format);
      continue;
    }
    CHAR8 Directive = *++Format;
    if (Directive == 's') {
      Line.Text((CONST CHAR8 *)(Values++)->Value);
    } else if (Directive == 'd') {
      Line.Dec((UINT32)(Values++)->Value);
    } else if (Directive >= '1' && Directive <= '8') {
      Line.Hex((UINT32)(Values++)->Value, (UINT32)(Directive - '0'));
    } else if (Directive == 'p') {
      Line.Pci((UINT32)(Values++)->Value);
    } else if (Directive == 'e') {
      Line.Code((UINT32)Values[0].Value, (UINT32)Values[1].Value);
      Values += 2;
    } else {
      // "%%" is one percent sign; an unknown directive stays as written.
      if (Directive != '%') {
        Line.Put('%');
      }
      Line.Put(Directive);
    }
  }
  Line.Emit();
}

VOID LogLine::Emit(VOID) {
  Buffer[Length] = 0;
  PeiReportStatusCodeString(EFI_DEBUG_CODE, LOG_CODE_VALUE, Buffer);
}

#endif
