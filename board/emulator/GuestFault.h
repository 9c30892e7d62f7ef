#pragma once
// A fault of the image: what stops an image boot. It carries the guest EIP, what went wrong and
// where the trace stood; the message names the nearest symbol when there is a link map.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace board {

enum class GuestFaultKind {
  InvalidOpcode,    // the processor found no instruction it knows
  FetchOutside,     // code fetched outside the image and the board's thunks
  WriteToFlash,     // a store into flash outside the image
  WriteToImage,     // a store into the image itself, which runs in place from flash
  StackOverflow,    // an access in the guard page below the stack
  Unmapped,         // an access to an address where nothing is
  Exception,        // a processor exception (divide error, breakpoint, ...)
  BudgetExceeded,   // more instructions than the budget allows
  BadPointer,       // the image passed the board a pointer to memory that is not there
  BadReturn,        // a call returned with the stack not where the call left it
  Unbridged,        // a call into the board that no 32-bit bridge carries
};

const char* GuestFaultName(GuestFaultKind kind);

class GuestFault : public std::runtime_error {
 public:
  GuestFault(GuestFaultKind kind, uint32_t eip, uint64_t traceRow, const std::string& message)
      : std::runtime_error(message), kind_(kind), eip_(eip), traceRow_(traceRow) {}
  GuestFaultKind kind() const { return kind_; }
  uint32_t eip() const { return eip_; }
  uint64_t traceRow() const { return traceRow_; }

 private:
  GuestFaultKind kind_;
  uint32_t eip_;
  uint64_t traceRow_;
};

}  // namespace board
