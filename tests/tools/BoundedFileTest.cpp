// Every file the tools and the board read whole (flash images, sections, PE images, config files)
// is read through one bounded reader: exactly the limit is taken, one byte more is refused, and a
// source without end or a name that cannot be read is refused without reading it all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/core/BoundedFile.h"
#include "fonts/TempDirectory.h"

namespace {

class BoundedFileTest : public qel::test::TempDirectoryTest {};

TEST_F(BoundedFileTest, TakesUpToItsLimitAndRefusesWhatCannotBeReadWhole) {
  std::ofstream(PathOf("ten"), std::ios::binary) << "0123456789";
  std::ofstream(PathOf("empty"), std::ios::binary);
  const struct {
    std::string path;
    uint64_t limit;
    board::FileRead answer;
    size_t bytes;  // what was read
  } cases[] = {
      {PathOf("ten"), 10, board::FileRead::Read, 10},
      {PathOf("ten"), 9, board::FileRead::TooLarge, 10},
      {PathOf("empty"), 0, board::FileRead::Read, 0},
      {PathOf("missing"), 10, board::FileRead::Unreadable, 0},
      {PathOf(""), 10, board::FileRead::Unreadable, 0},  // the directory itself
      {"/dev/zero", 1 << 20, board::FileRead::TooLarge, (1 << 20) + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(board::ReadBoundedFile(c.path, c.limit, bytes), c.answer);
    if (c.answer != board::FileRead::Unreadable) EXPECT_EQ(bytes.size(), c.bytes);
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(board::ReadBoundedFile(PathOf("ten"), 10, bytes), board::FileRead::Read);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
}

}  // namespace
