// The chip's memory-controller (MC) and system-control (SC) registers, each named once with its
// fields indented under it, and the short accessors through which the DRAM sequences reach them.
// Names say what the DRAM sequences use a register for; where a register only ever receives a
// word from a table, its name says which part of the controller the word sets up.
#pragma once

#include "ChipRegisterAccess.h"

// Chip addresses of the two register blocks and of the chip's own memory.
#define MC_BLOCK 0x1E6E0000u
#define SC_BLOCK 0x1E6E2000u
#define CHIP_DRAM_CLASS40 0x80000000u  // the memory as the revision-0x40 class sees it
#define CHIP_DRAM_CLASS20 0x40000000u  // the memory as the revision-0x20 class sees it

// ---- Memory controller (chip address MC_BLOCK + offset) ----
#define MC_PROTECTION 0x000  // the memory-controller key goes here; reads 1 once accepted
#define MC_CONFIG 0x004
#define   MC_CONFIG_SIZE_MASK 0x00000003u      // size code 0-3
#define   MC_CONFIG_ORGANISATION 0x00000020u   // second organisation bit (DDR2 size detection)
#define   MC_CONFIG_RUN 0x00000400u            // the memory runs; not kept by every controller
#define   MC_CONFIG_INIT_START 0x00001000u     // starts the memory's own initialisation
#define   MC_CONFIG_INIT_DONE 0x00080000u      // set by the chip once that initialisation is done
#define MC_ARBITER 0x008
#define MC_REFRESH 0x00C
#define MC_TIMING_A 0x010
#define MC_TIMING_B 0x014
#define   MC_TIMING_B_SIZE_BYTE 0x000000FFu    // size-dependent timing byte
#define MC_LANE_CONTROL 0x018
#define   MC_LANE_CONTROL_SUB_SETTING 0x0000000Fu  // delay sub-setting (bits 0-3)
#define   MC_LANE_CONTROL_DELAY_GROUP 0x00000010u  // delay group (bit 4)
#define   MC_LANE_CONTROL_PHASE_PULSE 0x00008000u  // pulsed around each phase change
#define   MC_LANE_CONTROL_SETTING_SHIFT 16         // lane setting (bits 16-20)
#define   MC_LANE_CONTROL_LANE_SELECT 0x00800000u  // lane selector (bit 23)
#define MC_PHASE_STATUS 0x01C
#define   MC_PHASE_STATUS_SHIFT 16              // status byte in bits 16-23
#define   MC_PHASE_STATUS_PASS 0x96u            // all of these bits set: the phase passes
#define MC_TIMING_C 0x020
#define MC_TIMING_D 0x024
#define MC_MODE_COMMAND 0x028
#define MC_MODE 0x02C
#define   MC_MODE_WRITE 0x00000100u            // ORed into the first write of the mode word
#define MC_EXTENDED_MODE 0x030
#define MC_POWER_CONTROL 0x034
#define MC_QUEUE_CONTROL 0x038
#define MC_PRIORITY_0 0x040
#define MC_PRIORITY_1 0x044
#define MC_PRIORITY_2 0x048
#define MC_PRIORITY_3 0x04C
#define MC_PRIORITY_CONTROL 0x050
#define MC_PRIORITY_EXTRA 0x054
#define MC_INTERFACE 0x060
#define   MC_INTERFACE_OFF 0x0u
#define   MC_INTERFACE_START 0x5u              // bit 0 reads 1 until the start is over
#define   MC_INTERFACE_STARTING 0x1u
#define   MC_INTERFACE_RUN 0x6u
#define   MC_INTERFACE_OFFSET_SHIFT 8          // phase offset field (bits 8-12)
#define   MC_INTERFACE_OFFSET_ENABLE 0x2000u
#define MC_DELAY_LINE 0x064
#define   MC_DELAY_LINE_LENGTH 0x000000FFu     // length of the delay-line scan
#define   MC_DELAY_LINE_ENABLE 0x000C0000u     // enable pair, cleared and set to reset the line
#define MC_DELAY 0x068
#define   MC_DELAY_PHASE_A 0x000000FFu         // phase A (bits 0-7)
#define   MC_DELAY_PHASE_B_SHIFT 8             // phase B (bits 8-15)
#define   MC_DELAY_LANE0_SHIFT 16
#define   MC_DELAY_LANE1_SHIFT 24
#define MC_DELAY_OFFSET 0x06C
#define MC_TEST_CONTROL 0x070
#define   MC_TEST_CONTROL_MODE_SHIFT 3         // mode 0-7 in bits 3-5
#define   MC_TEST_CONTROL_STEP_DONE 0x00000040u    // two-step runs
#define   MC_TEST_CONTROL_STEP_FAILED 0x00000080u  // two-step runs
#define   MC_TEST_CONTROL_DONE 0x00001000u     // check and compare runs
#define   MC_TEST_CONTROL_FAILED 0x00002000u   // check runs
#define MC_TEST_LENGTH 0x074
#define MC_TEST_RESULT 0x078                   // compare runs: one bit per failing data bit
#define MC_TEST_PATTERN 0x07C
#define   MC_TEST_PATTERN_CLOCK_SHIFT 24       // read before anything is written (class 20)
#define MC_DESKEW_0 0x080
#define   MC_DESKEW_0_MEASURED 0x80000000u     // measurement finished
#define MC_DESKEW_1 0x084
#define MC_DESKEW_CONTROL 0x088
#define MC_MEASUREMENT 0x08C
#define MC_EARLY_KEY 0x100                     // early revisions: 8-bit key, read back once accepted
#define MC_EARLY_CONTROL 0x108
#define MC_CLOCK_SETTING 0x120
#define   MC_CLOCK_SETTING_EARLY_CALIBRATE 0x5061u  // early chips that want their delay calibrated
#define MC_EARLY_HANDSHAKE 0x140               // completion flags of revisions below 0x10
#define MC_PHY_CONTROL 0x200
#define MC_PHY_204 0x204
#define MC_PHY_208 0x208
#define MC_PHY_20C 0x20C
#define MC_PHY_210 0x210
#define MC_PHY_214 0x214
#define MC_PHY_218 0x218
#define MC_PHY_220 0x220
#define MC_PHY_228 0x228
#define MC_PHY_230 0x230
#define MC_PHY_240 0x240
#define MC_PHY_244 0x244
#define MC_PHY_248 0x248
#define MC_PHY_24C 0x24C
#define MC_PHY_290 0x290
#define MC_PHY_2A8 0x2A8
#define MC_PHY_2B0 0x2B0
#define MC_PHY_CLOCK_DELAY 0x2C0
#define   MC_PHY_CLOCK_DELAY_BASE 0x00000006u
#define   MC_PHY_CLOCK_DELAY_SHIFT 8           // swept setting in bits 8-15
#define MC_PHY_2C4 0x2C4
#define MC_PHY_2C8 0x2C8
#define MC_PHY_DATA_DELAY 0x2CC                // swept byte, repeated in bits 0-7 and 8-15
#define MC_PHY_TIMING_0 0x2E0                  // seven timing words, 0x2E0-0x2F8
#define MC_PHY_TIMING_COUNT 7
#define MC_PHY_STATUS 0x300
#define   MC_PHY_STATUS_START_FAILED 0x000A0000u  // bits 17 and 19: the interface did not start
#define MC_PHY_MARGIN 0x3D0                    // margins of the last test, one per byte

// ---- System control (chip address SC_BLOCK + offset) ----
#define SC_PROTECTION 0x00  // the system-control key goes here; reads 1 once accepted
#define SC_RESET_CONTROL 0x08
#define   SC_RESET_CONTROL_DRAM 0x73u
#define SC_CLOCK_STOP 0x0C
#define   SC_CLOCK_STOP_KEEP 0xF9FFFFFFu       // clears bits 25 and 26
#define   SC_CLOCK_STOP_SET 0x10000000u        // sets bit 28
#define SC_MEMORY_CLOCK 0x20
#define SC_HANDSHAKE 0x40                      // bits 6-7 are what CRD0 mirrors
#define   SC_HANDSHAKE_DRAM_DONE 0x000000C0u
#define   SC_HANDSHAKE_CONFIGURED 0x00000041u
#define SC_STRAP 0x70
#define   SC_STRAP_CLOCK_SELECT 0x00800000u    // bit 23
#define   SC_STRAP_DRAM_TYPE 0x01000000u       // bit 24: parameter set B (class 40), DDR2 (class 20)
#define   SC_STRAP_TIMING_SHIFT 25             // two-bit timing selector, bits 25-26
#define   SC_STRAP_TIMING_MASK 0x3u

// Short accessors: a sequence reads like its table.
inline UINT32 McRead(UINT32 RegisterBase, UINT32 Register) {
  return ReadChipRegister(RegisterBase, MC_BLOCK + Register);
}
inline VOID McWrite(UINT32 RegisterBase, UINT32 Register, UINT32 Value) {
  WriteChipRegister(RegisterBase, MC_BLOCK + Register, Value);
}
inline UINT32 ScRead(UINT32 RegisterBase, UINT32 Register) {
  return ReadChipRegister(RegisterBase, SC_BLOCK + Register);
}
inline VOID ScWrite(UINT32 RegisterBase, UINT32 Register, UINT32 Value) {
  WriteChipRegister(RegisterBase, SC_BLOCK + Register, Value);
}
// R |= Bits as one read and one write.
inline VOID McOr(UINT32 RegisterBase, UINT32 Register, UINT32 Bits) {
  McWrite(RegisterBase, Register, McRead(RegisterBase, Register) | Bits);
}
inline VOID ScOr(UINT32 RegisterBase, UINT32 Register, UINT32 Bits) {
  ScWrite(RegisterBase, Register, ScRead(RegisterBase, Register) | Bits);
}
