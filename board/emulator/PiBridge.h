#pragma once
// The PEI foundation and the platform PPIs as the image sees them, and what the image publishes
// as the board sees it.
//
// The board's services table and its PPIs hold host function pointers, eight bytes each; the
// image reads four-byte ones. So the image gets 32-bit shadows: a services table, and for each
// board PPI it locates a table of the same slots, whose entries are thunks that marshal the
// cdecl arguments and call whatever the board's own table holds at that moment. Pointers pass
// unchanged (guest and host addresses are the same), words of UINTN width are widened and
// narrowed, and records whose layout holds a pointer (PPI and notify descriptors, string status
// data) are rebuilt in the other layout. The services pointer behind the guest's IDT follows the
// board's, so that once permanent memory moves it the old one reads null on both sides.
//
// The other way, what the image registers becomes something the board can call natively: a
// notification descriptor whose function runs the guest's, a status-code listener per guest
// listener, an AP procedure, and the text console as a PPI of host functions that call its
// slots. The tools and the board then drive the image through the very interfaces they drive
// the host build through.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPpis.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiStatusCode.h"
#include "board/emulator/GuestCpu.h"

struct TextConsolePpi;
struct EFI_PEI_GRAPHICS_PPI;
struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE;

namespace board {

class PiBridge {
 public:
  explicit PiBridge(GuestCpu& cpu);
  ~PiBridge();
  PiBridge(const PiBridge&) = delete;
  PiBridge& operator=(const PiBridge&) = delete;

  // The guest's current services pointer (the word below its IDT base leads to it).
  uint32_t guestServices();
  // Follows the board's services pointer; runs before the guest runs again.
  void sync();

  // What the board's side calls; public for the trampolines.
  static PiBridge* Active() { return active_; }
  EFI_STATUS runNotify(EFI_PEI_SERVICES** services, EFI_PEI_NOTIFY_DESCRIPTOR* descriptor, void* ppi);
  EFI_STATUS runListener(unsigned slot, const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
                         EFI_STATUS_CODE_VALUE value, UINT32 instance, const EFI_GUID* caller,
                         const EFI_STATUS_CODE_DATA* data);
  void runApProcedure(void* argument);
  uint64_t runConsole(unsigned slot, const std::vector<GuestArg>& args);
  EFI_STATUS runGraphicsInit(void* policy);
  EFI_STATUS runGraphicsGetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode);

 private:
  struct GuestNotify {
    uint32_t descriptor;
    uint32_t function;
  };
  uint32_t buildServicesTable();
  void publishRegisterAccess();
  const EFI_PEI_SERVICES** hostServices(uint32_t guestCell) const;
  uint32_t guestServicesFor(const void* hostCell);
  uint32_t guestPpiFor(const EFI_GUID* guid, void* hostPpi);
  uint32_t guestDescriptorFor(EFI_PEI_PPI_DESCRIPTOR* host);
  void* hostPpiFor(const EFI_GUID& guid, uint32_t guestPpi);
  EFI_PEI_PPI_DESCRIPTOR* hostDescriptors(uint32_t guestList);
  uint32_t shadowPcd(PCD_PPI* ppi);
  uint32_t shadowVariables(EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi);
  uint32_t shadowStatusCodes(EFI_PEI_RSC_HANDLER_PPI* ppi);
  uint32_t shadowMp(EFI_PEI_MP_SERVICES_PPI* ppi);
  uint32_t listenerSlot(uint32_t guestFunction);
  // Copies bytes into guest memory that lives at least as long as the call they go with.
  uint32_t scratch(const void* bytes, uint32_t length);
  const EFI_GUID* guestGuid(uint32_t address, const char* what);
  uint64_t reportStatusCode(uint32_t esp);

  GuestCpu& cpu_;
  uint32_t table_ = 0;      // the 32-bit services table
  uint32_t* idtWord_ = nullptr;
  uint32_t idtBase_ = 0;
  const void* lastHost_ = nullptr;
  uint32_t lastCell_ = 0;
  std::map<const void*, uint32_t> guestCells_;
  std::map<uint32_t, const void*> hostCells_;
  std::map<const void*, uint32_t> shadows_;           // board PPI -> its 32-bit shadow
  std::map<const void*, uint32_t> moduleProxies_;     // host proxy -> the image's own PPI
  std::map<const void*, uint32_t> guestDescriptors_;  // board descriptor -> 32-bit copy
  std::map<const EFI_PEI_NOTIFY_DESCRIPTOR*, GuestNotify> notifies_;
  std::vector<uint32_t> listeners_;  // guest listener per trampoline slot
  uint32_t apProcedure_ = 0;
  uint32_t console_ = 0;             // the image's console PPI
  TextConsolePpi* consoleProxy_ = nullptr;
  EFI_PEI_GRAPHICS_PPI* graphicsProxy_ = nullptr;
  uint32_t graphics_ = 0;   // the image's graphics PPI
  uint8_t* scratch_ = nullptr;
  uint32_t scratchUsed_ = 0;
  static inline PiBridge* active_ = nullptr;
};

}  // namespace board
