// The graphics hand-off as a later phase finds it: the PPI's mode as GraphicsPpiGetMode returns
// it, and both HOBs decoded from their raw bytes at the offsets the PI layout gives (not through
// the module's structures), each set beside what the display and the PCI path really show.
#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiGraphics.h"
#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "board/pci/AspeedTopology.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {
namespace {

constexpr EFI_GUID InfoHobName = {0x39F62CCE, 0x6825, 0x4669, {0xBB, 0x56, 0x54, 0x1A, 0xBA, 0x75, 0x3A, 0x07}};
constexpr EFI_GUID DeviceHobName = {0xE5CB2AC9, 0xD35D, 0x4430, {0x93, 0x6E, 0x1D, 0xE3, 0x32, 0x47, 0x8D, 0xE7}};
constexpr EFI_GUID GraphicsPpiName = {0x6ECD1463, 0x4A4A, 0x461B, {0xAF, 0x5F, 0x5A, 0x33, 0xE3, 0xB2, 0x16, 0x2B}};

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

const char* FormatName(uint32_t format) {
  switch (format) {
    case 0: return "PixelRedGreenBlueReserved8BitPerColor";
    case 1: return "PixelBlueGreenRedReserved8BitPerColor";
    case 2: return "PixelBitMask";
    case 3: return "PixelBltOnly";
    default: return "unknown";
  }
}

// EFI_GRAPHICS_OUTPUT_MODE_INFORMATION: version 0, resolution 4 and 8, format 12, masks 16-31,
// pixels per scan line 32.
nlohmann::json ModeInformation(const uint8_t* p) {
  return {{"version", At<uint32_t>(p, 0)},
          {"width", At<uint32_t>(p, 4)},
          {"height", At<uint32_t>(p, 8)},
          {"pixel_format", FormatName(At<uint32_t>(p, 12))},
          {"masks", {At<uint32_t>(p, 16), At<uint32_t>(p, 20), At<uint32_t>(p, 24), At<uint32_t>(p, 28)}},
          {"pixels_per_scan_line", At<uint32_t>(p, 32)}};
}

const uint8_t* HobData(board::VirtualBoard& b, const EFI_GUID& name, size_t bytes) {
  for (EFI_HOB_GENERIC_HEADER* h : b.pei().hobs()) {
    auto* guidHob = reinterpret_cast<EFI_HOB_GUID_TYPE*>(h);
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION && h->HobLength >= sizeof(EFI_HOB_GUID_TYPE) + bytes &&
        std::memcmp(&guidHob->Name, &name, sizeof name) == 0) {
      return reinterpret_cast<const uint8_t*>(guidHob + 1);
    }
  }
  return nullptr;
}

}  // namespace

void AddGraphicsReport(board::VirtualBoard& b, nlohmann::json& report) {
  nlohmann::json graphics = nlohmann::json::object();

  // Information HOB: base 0 (64 bits), size 8 (32 bits), mode information 12 (36 bytes).
  const uint8_t* info = HobData(b, InfoHobName, 48);
  nlohmann::json infoHob = nullptr;
  if (info) {
    infoHob = {{"frame_buffer_base", At<uint64_t>(info, 0)},
               {"frame_buffer_size", At<uint32_t>(info, 8)},
               {"mode", ModeInformation(info + 12)}};
  }
  graphics["info_hob"] = infoHob;
  // Device HOB: vendor 0, device 2, subsystem vendor 4, subsystem 6, revision 8, BAR index 9.
  const uint8_t* device = HobData(b, DeviceHobName, 10);
  graphics["device_hob"] = device ? nlohmann::json{{"vendor_id", At<uint16_t>(device, 0)},
                                                   {"device_id", At<uint16_t>(device, 2)},
                                                   {"subsystem_vendor_id", At<uint16_t>(device, 4)},
                                                   {"subsystem_id", At<uint16_t>(device, 6)},
                                                   {"revision", At<uint8_t>(device, 8)},
                                                   {"bar_index", At<uint8_t>(device, 9)}}
                                  : nlohmann::json(nullptr);

  nlohmann::json ppi = nullptr;
  void* found = nullptr;
  if (b.pei().locate(&GraphicsPpiName, 0, nullptr, &found) == EFI_SUCCESS && found) {
    b.makeCurrent();
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode{};
    EFI_STATUS status = static_cast<EFI_PEI_GRAPHICS_PPI*>(found)->GraphicsPpiGetMode(&mode);
    ppi = {{"status", status}};
    if (status == EFI_SUCCESS) {
      ppi["max_mode"] = mode.MaxMode;
      ppi["mode"] = mode.Mode;
      ppi["size_of_info"] = mode.SizeOfInfo;
      ppi["frame_buffer_base"] = mode.FrameBufferBase;
      ppi["frame_buffer_size"] = mode.FrameBufferSize;
      ppi["info"] = mode.Info ? ModeInformation(reinterpret_cast<const uint8_t*>(mode.Info)) : nlohmann::json(nullptr);
    }
  }
  graphics["ppi"] = ppi;

  // Where the picture really is: the scanout's decode of the chip, at the graphics function's
  // BAR0 as far as the path from the processor reaches it.
  const auto* chip = b.component<board::GraphicsChip>();
  const auto* topology = b.component<board::AspeedTopology>();
  nlohmann::json scanout = nullptr;
  if (chip && topology) {
    board::DisplayState state = board::DecodeDisplay(*chip);
    uint64_t base = topology->graphics->frameBufferBase() + state.start;
    bool packed32 = state.signal && state.kind == board::ScanKind::Packed && state.bpp == 32;
    scanout = {{"signal", state.signal},
               {"width", state.width},
               {"height", state.height},
               {"pitch", state.pitch},
               {"frame_buffer_base", base},
               {"reachable", topology->frameBufferReaches(static_cast<uint32_t>(base))},
               // The scanout reads a 32-bit pixel as blue, green, red bytes and one unused.
               {"pixel_format", packed32 ? nlohmann::json(FormatName(1)) : nlohmann::json(nullptr)}};
  }
  graphics["scanout"] = scanout;

  if (!infoHob.is_null() && !scanout.is_null()) {
    const nlohmann::json& m = infoHob["mode"];
    nlohmann::json agree = {
        {"resolution", m["width"] == scanout["width"] && m["height"] == scanout["height"]},
        {"pitch", m["pixels_per_scan_line"].get<uint32_t>() * 4 == scanout["pitch"].get<uint32_t>()},
        {"base", infoHob["frame_buffer_base"] == scanout["frame_buffer_base"] && scanout["reachable"] == true},
        {"format", m["pixel_format"] == scanout["pixel_format"]},
        {"ppi", !ppi.is_null() && ppi.contains("info") && ppi["info"] == m &&
                    ppi["frame_buffer_base"] == infoHob["frame_buffer_base"] &&
                    ppi["frame_buffer_size"] == infoHob["frame_buffer_size"]},
    };
    bool all = true;
    for (const auto& [key, value] : agree.items()) all = all && value.get<bool>();
    agree["all"] = all;
    graphics["agree"] = agree;
  } else {
    graphics["agree"] = nullptr;
  }
  report["graphics"] = graphics;
}

}  // namespace qelboard
