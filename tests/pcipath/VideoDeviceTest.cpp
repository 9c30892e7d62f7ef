// Discovery of the graphics function and the context the chip code receives.
#include <gtest/gtest.h>

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "pcipath/PciPathSupport.h"

using pcitest::ConfigAccess;
using pcitest::Graphics;
using pcitest::PathBoard;
using pcitest::R;
using pcitest::W;

namespace {

struct FindCase {
  const char* name;
  bool programmed;
  uint16_t vendor;
  uint16_t device;
  uint32_t expected;
  size_t reads;  // configuration reads made
};

TEST(VideoDeviceFind, LooksOnlyAt10_00_0AndStopsAtTheFirstMismatch) {
  const FindCase cases[] = {
      {"found", true, 0x1A03, 0x2000, 0x01000000, 2},
      {"other vendor", true, 0x1A04, 0x2000, 0, 1},
      {"other device", true, 0x1A03, 0x1150, 0, 2},
      {"path not programmed", false, 0x1A03, 0x2000, 0, 1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    if (c.programmed) ProgramVideoBridgePath();
    size_t mark = b.mark();
    EXPECT_EQ(FindVideoDevice(c.vendor, c.device), c.expected);
    auto accesses = b.configSince(mark);
    ASSERT_EQ(accesses.size(), c.reads);
    for (const ConfigAccess& a : accesses) {
      EXPECT_FALSE(a.write);
      EXPECT_EQ(a.address & ~0xFFFu, Graphics);
    }
  }
}

TEST(VideoDeviceProbe, FillsTheContextFromTheFunction) {
  for (const char* revision : {"0x1F", "0x20", "0x41", "0xFF"}) {
    SCOPED_TRACE(revision);
    PathBoard b({{"chip.revision", revision}});
    ProgramVideoBridgePath();
    // Decoding off, as another module might leave it: the probe turns I/O and memory back on.
    PciConfigWrite8(Graphics + 0x04, 0x04);
    VideoDeviceContext context;
    std::memset(&context, 0xA5, sizeof context);
    size_t mark = b.mark();
    ASSERT_TRUE(ProbeVideoDevice(0x1A03, 0x2000, &context));
    EXPECT_EQ(context.PciAddress, 0x01000000u);
    EXPECT_EQ(context.VendorId, 0x1A03);
    EXPECT_EQ(context.DeviceId, 0x2000);
    EXPECT_EQ(context.Revision, board::BoardSettings::parseUint(revision));
    EXPECT_EQ(context.FrameBufferBase, 0x91000000u);  // BAR0 reads 0x91000008
    EXPECT_EQ(context.RegisterBase, 0x92000000u);
    EXPECT_EQ(context.IoBase, 0xD000);
    EXPECT_EQ(context.LegacyVgaWindow, 0xA0000u);
    EXPECT_EQ(context.LegacyTextWindow, 0xB0000u);
    EXPECT_EQ(context.LegacyRomWindow, 0xC0000u);
    EXPECT_EQ(b.topology->graphics->command() & 0x7, 0x7);
    // The command word is rewritten whole under one address: read 32, write 32. BAR0 is read
    // last, after the chip enable.
    auto accesses = b.configSince(mark);
    ASSERT_GE(accesses.size(), 8u);
    EXPECT_EQ(accesses[2], R(Graphics + 0x08, 8, board::BoardSettings::parseUint(revision)));
    EXPECT_EQ(accesses[3], R(Graphics + 0x04, 32, 0x00000004));
    EXPECT_EQ(accesses[4], W(Graphics + 0x04, 32, 0x00000007));
    EXPECT_EQ(accesses.back(), R(Graphics + 0x10, 32, 0x91000008));
  }
}

TEST(VideoDeviceProbe, OtherDeviceIdLeavesContextAndCommandAlone) {
  PathBoard b;
  ProgramVideoBridgePath();
  PciConfigWrite8(Graphics + 0x04, 0x00);
  VideoDeviceContext context;
  std::memset(&context, 0x5A, sizeof context);
  VideoDeviceContext before = context;
  size_t mark = b.mark();
  EXPECT_FALSE(ProbeVideoDevice(0x1A03, 0x2001, &context));
  EXPECT_EQ(std::memcmp(&context, &before, sizeof context), 0);
  EXPECT_EQ(b.topology->graphics->command(), 0u);
  EXPECT_TRUE(pcitest::WritesOnly(b.configSince(mark)).empty());
}

// Nobody numbered the buses: the probe finds nothing and the bring-up still ends normally.
TEST(VideoDeviceProbe, UnreachableDeviceIsNotFound) {
  PathBoard b;
  VideoDeviceContext context{};
  EXPECT_FALSE(ProbeVideoDevice(0x1A03, 0x2000, &context));
  EXPECT_EQ(context.PciAddress, 0u);
}

}  // namespace
