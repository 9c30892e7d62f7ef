// The bring-up log: one line of ASCII per step worth knowing on a new board, reported through the
// PEI services' ReportStatusCode as an EFI_DEBUG_CODE with EFI_STATUS_CODE_STRING_DATA, which the
// platform's status-code handlers print on its serial console. Lines are built on the caller's
// stack by a formatter of the module's own (text, decimal, fixed-width hexadecimal) and cost no
// device access. The build setting QEL_LOG_LEVEL chooses how much is said; a line above it is not
// compiled at all.
#pragma once

#include "BuildSettings.h"
#include "../qelpi/QelPiBase.h"

#define LOG_NONE 0
#define LOG_ERRORS 1    // every error the module reports, and the absent device
#define LOG_PROGRESS 2  // each step of the bring-up and what it decided
#define LOG_DETAIL 3    // what every walk of the bridge path does, the console's re-walks too

constexpr bool LogEnabled(unsigned Level) { return Level != LOG_NONE && Level <= QEL_LOG_LEVEL; }

// The debug code's value: software, PEI module, unspecified operation. Its low byte is 0, so the
// module's own checkpoint listener, which shows the low byte of any code that is not a progress
// code, shows nothing for a line of the log.
#define LOG_CODE_VALUE 0x03030000u

// Longer lines are cut; the longest the module writes fits with room.
#define LOG_LINE_CAPACITY 96

// A line is built by these calls, from a format (QEL_LOG) or by a caller whose line has parts of
// its own choosing; inlined, each would repeat its loop at every call site, which the image's size
// budget does not allow.
#if defined(__GNUC__) || defined(__clang__)
#define LOG_NOINLINE __attribute__((noinline))
#else
#define LOG_NOINLINE
#endif

class LogLine {
 public:
  LOG_NOINLINE LogLine &Text(CONST CHAR8 *Text);
  LOG_NOINLINE LogLine &Dec(UINT32 Value);
  LOG_NOINLINE LogLine &Hex(UINT32 Value, UINT32 Digits);  // capitals, exactly Digits digits (1-8)
  // " (error TTTTTTTT/VVVVVVVV)": the status code a line goes with.
  LOG_NOINLINE LogLine &Code(UINT32 Type, UINT32 Value);
  // "BB:DD.F" of a configuration address.
  LOG_NOINLINE LogLine &Pci(UINT32 Address);
  LOG_NOINLINE VOID Emit(VOID);

  LOG_NOINLINE VOID Put(CHAR8 Character);

 private:
  CHAR8 Buffer[LOG_LINE_CAPACITY];
  UINT32 Length = 0;
};

// One value of a formatted line: a number, or the address of a text.
struct LogValue {
  UINTN Value;
  LogValue() : Value(0) {}
  LogValue(UINTN Number) : Value(Number) {}
  LogValue(CONST CHAR8 *Text) : Value((UINTN)Text) {}
};

// One line from a format and its values, the cheapest form at a call site: %s text, %d decimal,
// %1 to %8 that many hexadecimal digits, %p a configuration address as BB:DD.F, %e the status code
// a line goes with (two values: type, value), %% a percent sign; anything else stays as written.
LOG_NOINLINE VOID LogFormat(CONST CHAR8 *Format, CONST LogValue *Values);

// QEL_LOG(LOG_PROGRESS, "video: device %4:%4", VendorId, DeviceId); nothing, not even compiled,
// when the level is above the build's.
#define QEL_LOG(Level, Format, ...)                                           \
  do {                                                                        \
    if constexpr (LogEnabled(Level)) {                                        \
      CONST LogValue QelLogValues[] = {LogValue() __VA_OPT__(, ) __VA_ARGS__}; \
      LogFormat(Format, QelLogValues + 1);                                    \
    }                                                                         \
  } while (0)
