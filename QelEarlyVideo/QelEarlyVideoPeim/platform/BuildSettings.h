// Hardware constants that an integrator sets for the board; each can be overridden from CMake
// (-DQEL_<NAME>=value). The chip's keys default to the values its documentation gives; the PCI
// configuration unlock/lock values and the subsystem ID have no published value and are
// placeholders that must be set for a real board.
#pragma once

#ifndef QEL_SYSTEM_CONTROL_KEY
#define QEL_SYSTEM_CONTROL_KEY 0x1688A8A8u
#endif
#ifndef QEL_MEMORY_CONTROLLER_KEY
#define QEL_MEMORY_CONTROLLER_KEY 0xFC600309u
#endif
#ifndef QEL_EXTENDED_CRTC_UNLOCK
#define QEL_EXTENDED_CRTC_UNLOCK 0xA8u
#endif
#ifndef QEL_EARLY_ACCESS_KEY
#define QEL_EARLY_ACCESS_KEY 0xA8u
#endif
// Placeholders: no published value.
#ifndef QEL_PCI_CONFIG_UNLOCK
#define QEL_PCI_CONFIG_UNLOCK 0x0000A5A5u
#endif
#ifndef QEL_PCI_CONFIG_LOCK
#define QEL_PCI_CONFIG_LOCK 0x00000000u
#endif
#ifndef QEL_BOARD_SUBSYSTEM_ID
#define QEL_BOARD_SUBSYSTEM_ID 0x51E11A03u
#endif

// PCD token numbers. A local token number means something only in the one platform build that
// assigned it, so an integrator sets these to the numbers their platform's PCD database gives the
// four values; the defaults are the numbers of the board this module was written for.
#ifndef QEL_PCD_PLACEMENT_SELECTOR
#define QEL_PCD_PLACEMENT_SELECTOR 23
#endif
#ifndef QEL_PCD_SECOND_TEXT_ATTRIBUTE
#define QEL_PCD_SECOND_TEXT_ATTRIBUTE 150
#endif
#ifndef QEL_PCD_TEXT_ATTRIBUTE
#define QEL_PCD_TEXT_ATTRIBUTE 152
#endif
#ifndef QEL_PCD_FRAME_BUFFER_BASE
#define QEL_PCD_FRAME_BUFFER_BASE 156
#endif

// The graphics hand-off (the PEI graphics PPI and the two graphics HOBs): 1 publishes it, 0 leaves
// it out for a platform whose own DXE driver for the chip sets the display up again.
#ifndef QEL_GRAPHICS_HANDOFF
#define QEL_GRAPHICS_HANDOFF 1
#endif
// The bring-up log on the status-code path: 0 none, 1 errors, 2 progress, 3 detail.
#ifndef QEL_LOG_LEVEL
#define QEL_LOG_LEVEL 2
#endif

constexpr unsigned SystemControlKey = QEL_SYSTEM_CONTROL_KEY;
constexpr unsigned MemoryControllerKey = QEL_MEMORY_CONTROLLER_KEY;
constexpr unsigned char ExtendedCrtcUnlock = QEL_EXTENDED_CRTC_UNLOCK;
constexpr unsigned char EarlyAccessKey = QEL_EARLY_ACCESS_KEY;
constexpr unsigned PciConfigUnlock = QEL_PCI_CONFIG_UNLOCK;
constexpr unsigned PciConfigLock = QEL_PCI_CONFIG_LOCK;
constexpr unsigned BoardSubsystemId = QEL_BOARD_SUBSYSTEM_ID;
