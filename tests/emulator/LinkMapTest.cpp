// The linker map as lld-link writes it: names without their decoration, addresses that move with
// the image, the nearest symbol below an address.
#include <gtest/gtest.h>

#include "board/emulator/LinkMap.h"

namespace {

// Parses a small linker map held as text, then looks symbols up by name and by address, before and
// after the image moves. Expected addresses come from the Rva+Base column, not the section offset:
// SetMode at 0001:000044e6 is found at 0x10004706.
const char* const Map = R"( QelEarlyVideoPeim

 Preferred load address is 0000000010000000

  Address         Publics by Value              Rva+Base               Lib:Object

 0001:00000000       ?ApplyBootScreenPolicy@@YAXPAPBUEFI_PEI_SERVICES@@@Z 0000000010000220     bootscreen_BootScreenPolicy.cpp.obj
 0001:000044e6       ?SetMode@@YAEPAUVideoDeviceContext@@PBDI@Z 0000000010004706     mode_ModeProgramming.cpp.obj
 0001:00004fe0       _QelEarlyVideoPeimEntry    0000000010005200     platform_ModuleEntry.cpp.obj

 entry point at         0001:00004fe0

 Static symbols

 0001:00000ee2       ?ReadLzmaSectionHeader@?A0x78DAD2EA@@YAIPBEPAUGuidedSectionHeader@?A0x78DAD2EA@@@Z 0000000010001102     bootscreen_LzmaSectionHandlers.cpp.obj
)";

TEST(LinkMap, NamesAddressesAndNearestSymbolsMoveWithTheImage) {
  std::optional<board::LinkMap> map = board::LinkMap::Parse(Map);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->find("SetMode"), 0x10004706u);
  EXPECT_EQ(map->find("QelEarlyVideoPeimEntry"), 0x10005200u);
  EXPECT_EQ(map->find("ReadLzmaSectionHeader"), 0x10001102u) << "static symbols count too";
  EXPECT_FALSE(map->find("?SetMode@@YAEPAUVideoDeviceContext@@PBDI@Z")) << "found by plain name only";
  // The argument is the new base, not a distance: SetMode keeps its offset 0x4706 from the
  // preferred base 0x10000000 and lands at 0xFF014746.
  map->relocate(0xFF010040);
  EXPECT_EQ(map->find("SetMode"), 0xFF010040u + 0x4706);
  EXPECT_EQ(map->nearest(0xFF010040u + 0x4706), "SetMode+0x0");
  EXPECT_EQ(map->nearest(0xFF010040u + 0x5210), "QelEarlyVideoPeimEntry+0x10");
  // One byte below ReadLzmaSectionHeader at offset 0x1102, so the preceding symbol by address
  // answers: 0x1101 - 0x220 = 0xEE1.
  EXPECT_EQ(map->nearest(0xFF010040u + 0x1101), "ApplyBootScreenPolicy+0xEE1");
  EXPECT_FALSE(map->nearest(0xFF010040u + 0x100)) << "below the first symbol";
}

TEST(LinkMap, TextThatIsNoMapGivesNone) {
  // A map needs both a load address and a symbol: the third text has only the address, the fourth
  // only a symbol line.
  for (const char* text : {"", "no symbols\n", " Preferred load address is 0000000010000000\n",
                           " 0001:00000000  ?A@@YAXXZ  0000000010000220  a.obj\n"}) {
    EXPECT_FALSE(board::LinkMap::Parse(text)) << text;
  }
}

}  // namespace
