// --set-mode NAME: the module's SetMode on the booted board, with the device context that the
// bring-up used.
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "board/emulator/ImageEmulator.h"
#include "tools/qelboard/BootActions.h"

#include <functional>

namespace qelboard {
namespace {

// The module's functions the action uses: the linked-in ones, or the image's own, found by the
// names its link map gives them.
struct ModeCalls {
  std::function<UINT32(UINT16, UINT16)> find;
  std::function<UINT32(UINT32, unsigned)> read;  // width in bytes
  std::function<BOOLEAN(VideoDeviceContext&, const std::string&, UINT32)> setMode;
};

ModeCalls LinkedInCalls() {
  return {FindVideoDevice,
          [](UINT32 address, unsigned width) -> UINT32 {
            return width == 1 ? PciConfigRead8(address) : width == 2 ? PciConfigRead16(address) : PciConfigRead32(address);
          },
          [](VideoDeviceContext& context, const std::string& name, UINT32 options) {
            return SetMode(&context, name.c_str(), options);
          }};
}

ModeCalls ImageCalls(board::ImageEmulator& image) {
  std::optional<uint32_t> find = image.symbol("FindVideoDevice"), set = image.symbol("SetMode");
  std::optional<uint32_t> reads[] = {image.symbol("PciConfigRead8"), image.symbol("PciConfigRead16"),
                                     image.symbol("PciConfigRead32")};
  if (!find || !set || !reads[0] || !reads[1] || !reads[2]) {
    throw ActionError("--set-mode on an image needs its link map naming SetMode, FindVideoDevice and "
                      "PciConfigRead8/16/32 (--image-map)");
  }
  uint32_t read8 = *reads[0], read16 = *reads[1], read32 = *reads[2];
  return {[&image, f = *find](UINT16 vendor, UINT16 device) {
            return static_cast<UINT32>(image.call(f, {vendor, device}));
          },
          [&image, read8, read16, read32](UINT32 address, unsigned width) {
            uint64_t v = image.call(width == 1 ? read8 : width == 2 ? read16 : read32, {address});
            return static_cast<UINT32>(width == 1 ? v & 0xFF : width == 2 ? v & 0xFFFF : v);
          },
          [&image, s = *set](VideoDeviceContext& context, const std::string& name, UINT32 options) {
            std::string bytes(reinterpret_cast<const char*>(&context), sizeof context);
            return static_cast<BOOLEAN>(
                image.call(s, {board::GuestArg::Bytes(bytes), board::GuestArg::Bytes(name), options}) & 0xFF);
          }};
}

// The options value the bring-up passes with its mode.
constexpr UINT32 BringUpModeOptions = 0x02;

// The bring-up's context lived on its stack and is gone, but the device's configuration still
// holds every value it had. It is read back here with the probe's reads and masks, and only
// those: the probe's command-register write and chip enable are left out, since looking at a
// mode must not re-initialise the chip. False when 10:00.0 is not the graphics device (the
// bring-up would not have set a mode there either).
bool ReadBringUpContext(const ModeCalls& calls, VideoDeviceContext& context) {
  UINT32 device = calls.find(VIDEO_VENDOR_ID, VIDEO_DEVICE_ID);
  if (device == 0) return false;
  context.PciAddress = device;
  context.VendorId = VIDEO_VENDOR_ID;
  context.DeviceId = VIDEO_DEVICE_ID;
  context.Revision = static_cast<UINT8>(calls.read(device + 0x08, 1));
  context.IoBase = static_cast<UINT16>(calls.read(device + 0x18, 2) & 0xFFFC);
  context.RegisterBase = calls.read(device + 0x14, 4) & 0xFFFFFFF0u;
  context.LegacyVgaWindow = 0xA0000;
  context.LegacyTextWindow = 0xB0000;
  context.LegacyRomWindow = 0xC0000;
  context.FrameBufferBase = calls.read(device + 0x10, 4) & 0xFFFFFFF0u;
  return true;
}

}  // namespace

bool RunModeAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry) {
  if (action.kind != "set-mode") return false;
  board.makeCurrent();
  entry["mode"] = action.argument;
  auto* image = board.component<board::ImageEmulator>();
  ModeCalls calls = image ? ImageCalls(*image) : LinkedInCalls();
  VideoDeviceContext context{};
  if (!ReadBringUpContext(calls, context)) {
    entry["device_found"] = false;
    entry["result"] = false;
    return true;
  }
  entry["device_found"] = true;
  entry["result"] = calls.setMode(context, action.argument, BringUpModeOptions) != FALSE;
  return true;
}

}  // namespace qelboard
