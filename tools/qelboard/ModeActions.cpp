// --set-mode NAME: the module's SetMode on the booted board, with the device context that the
// bring-up used.
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {
namespace {

// The options value the bring-up passes with its mode.
constexpr UINT32 BringUpModeOptions = 0x02;

// The bring-up's context lived on its stack and is gone, but the device's configuration still
// holds every value it had. It is read back here with the probe's reads and masks, and only
// those: the probe's command-register write and chip enable are left out, since looking at a
// mode must not re-initialise the chip. False when 10:00.0 is not the graphics device (the
// bring-up would not have set a mode there either).
bool ReadBringUpContext(VideoDeviceContext& context) {
  UINT32 device = FindVideoDevice(VIDEO_VENDOR_ID, VIDEO_DEVICE_ID);
  if (device == 0) return false;
  context.PciAddress = device;
  context.VendorId = VIDEO_VENDOR_ID;
  context.DeviceId = VIDEO_DEVICE_ID;
  context.Revision = PciConfigRead8(device + 0x08);
  context.IoBase = static_cast<UINT16>(PciConfigRead16(device + 0x18) & 0xFFFC);
  context.RegisterBase = PciConfigRead32(device + 0x14) & 0xFFFFFFF0u;
  context.LegacyVgaWindow = 0xA0000;
  context.LegacyTextWindow = 0xB0000;
  context.LegacyRomWindow = 0xC0000;
  context.FrameBufferBase = PciConfigRead32(device + 0x10) & 0xFFFFFFF0u;
  return true;
}

}  // namespace

bool RunModeAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry) {
  if (action.kind != "set-mode") return false;
  board.makeCurrent();
  entry["mode"] = action.argument;
  VideoDeviceContext context{};
  if (!ReadBringUpContext(context)) {
    entry["device_found"] = false;
    entry["result"] = false;
    return true;
  }
  entry["device_found"] = true;
  entry["result"] = SetMode(&context, action.argument.c_str(), BringUpModeOptions) != FALSE;
  return true;
}

}  // namespace qelboard
