// The one path from the host to the graphics function, as read-only data. Both bridges open the
// same windows: memory 0x91000000-0x920FFFFF (frame buffer and the register space above it) and
// I/O 0xD000-0xDFFF; the prefetchable window is left closed (base above limit). Window and BAR
// bytes take their values whatever the registers held; the rest are OR-ed in.
#include "BridgePath.h"

static const BridgeRegisterSetting RootPortSettings[] = {
    {0x1C, 0xD0, SETTING_VALUE},  // I/O base 0xD000
    {0x1D, 0xD0, SETTING_VALUE},  // I/O limit 0xDFFF
    {0x20, 0x00, SETTING_VALUE},
    {0x21, 0x91, SETTING_VALUE},  // memory base 0x91000000
    {0x22, 0x00, SETTING_VALUE},
    {0x23, 0x92, SETTING_VALUE},  // memory limit 0x920FFFFF
    {0x24, 0xF1, SETTING_VALUE},
    {0x25, 0xFF, SETTING_VALUE},  // prefetchable base 0xFFF00000
    {0x26, 0x01, SETTING_VALUE},
    {0x27, 0x00, SETTING_VALUE},  // prefetchable limit 0x000FFFFF: closed
    {0x0C, 0x10},  // cache line size, 16 double words
    {0x3C, 0x05},  // interrupt line
    {0x3E, 0x18},  // bridge control: VGA enable, VGA 16-bit decode
    {0x04, 0x07},  // command: I/O, memory, bus master
    {0x00, 0x00},
};

static const BridgeRegisterSetting AspeedBridgeSettings[] = {
    {0x1C, 0xD1, SETTING_VALUE},
    {0x1D, 0xD1, SETTING_VALUE},
    {0x20, 0x00, SETTING_VALUE},
    {0x21, 0x91, SETTING_VALUE},
    {0x22, 0x00, SETTING_VALUE},
    {0x23, 0x92, SETTING_VALUE},
    {0x24, 0xF1, SETTING_VALUE},
    {0x25, 0xFF, SETTING_VALUE},
    {0x26, 0x01, SETTING_VALUE},
    {0x27, 0x00, SETTING_VALUE},
    {0x0C, 0x10},
    {0x3C, 0x07},
    {0x3E, 0x18},
    {0x04, 0x07},
    {0x00, 0x00},
};

static const BridgeRegisterSetting GraphicsFunctionSettings[] = {
    {0x10, 0x00, SETTING_VALUE},
    {0x11, 0x00, SETTING_VALUE},
    {0x12, 0x00, SETTING_VALUE},
    {0x13, 0x91, SETTING_VALUE},  // frame buffer 0x91000000
    {0x14, 0x00, SETTING_VALUE},
    {0x15, 0x00, SETTING_VALUE},
    {0x16, 0x00, SETTING_VALUE},
    {0x17, 0x92, SETTING_VALUE},  // register space 0x92000000
    {0x18, 0x01, SETTING_VALUE},  // I/O indicator
    {0x19, 0xD0, SETTING_VALUE},  // I/O 0xD000
    {0x1A, 0x00, SETTING_VALUE},
    {0x1B, 0x00, SETTING_VALUE},
    {0x3C, 0x07},  // interrupt line
    {0x04, 0x07},  // command: I/O, memory, bus master
    {0x00, 0x00},
};

// The root port is taken for any PCI bridge with a type-1 header (chipsets differ in its IDs), the
// ASPEED bridge for any PCI-to-PCI bridge, the graphics function only by its IDs.
extern const BridgePathEntry VideoBridgePath[] = {
    {0x00, 0x1C, 5, 0x8086, 0xA195, RootPortSettings, PATH_IDENTITY_TYPE1_BRIDGE},
    {0x0F, 0x00, 0, 0x1A03, 0x1150, AspeedBridgeSettings, PATH_IDENTITY_PCI_TO_PCI_BRIDGE},
    {0x10, 0x00, 0, 0x1A03, 0x2000, GraphicsFunctionSettings, PATH_IDENTITY_IDS},
    {0x00, 0x00, 0, 0x0000, 0x0000, NULL},
};
