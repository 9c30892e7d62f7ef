/*
 * Decodes fuzz input and keeps the boards and memory file that harnesses reuse between inputs.
 * ByteReader's wider reads all go through u8 and its one cursor, so call order decides what each
 * byte means. AnsweringDevice draws on a caller's reader by reference, so that reader must outlive
 * it. PrepareBoards merely asks SharedBoard early for what it would otherwise build on first use.
 */
#include "support/FuzzBoard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzsupport {

uint8_t ByteReader::u8() { return empty() ? 0 : data_[at_++]; }

uint16_t ByteReader::u16() {
  // A statement of its own, since the operands of | have no fixed order: bytes 34 12 must give
  // 0x1234.
  uint16_t low = u8();
  return static_cast<uint16_t>(low | (u8() << 8));
}

uint32_t ByteReader::u32() {
  uint32_t low = u16();
  // Widened before the shift: a promoted 0x8000 shifted by 16 would not fit an int.
  return low | (static_cast<uint32_t>(u16()) << 16);
}

std::vector<uint8_t> ByteReader::bytes(size_t count) {
  size_t taken = count < remaining() ? count : remaining();
  std::vector<uint8_t> out(data_ + at_, data_ + at_ + taken);
  at_ += taken;
  return out;
}

std::unique_ptr<board::VirtualBoard> QuietBoard(Settings settings) {
  board::BoardSettings s;
  for (const auto& [key, value] : settings) s.set(key, value);
  auto b = std::make_unique<board::VirtualBoard>(s);
  b->makeCurrent();
  b->trace().setRecording(false);
  return b;
}

std::unique_ptr<board::VirtualBoard> BootedBoard(Settings settings) {
  auto b = QuietBoard(settings);
  b->boot();
  return b;
}

namespace {

std::map<BoardFactory, std::unique_ptr<board::VirtualBoard>>& SharedBoards() {
  static std::map<BoardFactory, std::unique_ptr<board::VirtualBoard>> boards;
  return boards;
}

}  // namespace

int PrepareBoards(std::initializer_list<BoardFactory> factories) {
  for (BoardFactory make : factories) SharedBoard(make);
  return 0;
}

board::VirtualBoard& SharedBoard(BoardFactory make) {
  // A first request inserts a null entry; map references stay valid even if make() adds others.
  std::unique_ptr<board::VirtualBoard>& b = SharedBoards()[make];
  if (!b) b = make();
  // Repeated on every call, as another board may have become current since.
  b->makeCurrent();
  return *b;
}

std::unique_ptr<uint8_t[]> ExactBuffer(const std::vector<uint8_t>& contents, size_t size) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  size_t copied = contents.size() < size ? contents.size() : size;
  // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
  if (copied != 0) std::memcpy(buffer.get(), contents.data(), copied);
  if (size > copied) std::memset(buffer.get() + copied, 0, size - copied);
  return buffer;
}

void Fail(const std::string& property) {
  std::fprintf(stderr, "fuzz: property broken: %s\n", property.c_str());
  std::fflush(stderr);
  std::abort();
}

InputFile::InputFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
  if (fd_ < 0) Fail("a memory file for the input can be made");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

InputFile::~InputFile() { ::close(fd_); }

const std::string& InputFile::write(const uint8_t* data, size_t size) {
  // Without this a shorter input would keep the tail of a longer one before it.
  if (::ftruncate(fd_, 0) != 0) Fail("the input file can be emptied");
  for (size_t done = 0; done < size;) {
    // May take fewer bytes than asked, so the loop resumes at done.
    ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) Fail("the input file takes the input");
    done += static_cast<size_t>(n);
  }
  return path_;
}

bool AnsweringDevice::memoryRead(uint32_t, unsigned width, uint32_t& value) {
  reads_++;
  value = 0;
  // Lowest byte first; width must not exceed 4, the bytes value holds.
  for (unsigned i = 0; i < width; i++) value |= static_cast<uint32_t>(answers_.u8()) << (8 * i);
  return true;
}

bool AnsweringDevice::memoryWrite(uint32_t, unsigned, uint32_t) {
  writes_++;
  return true;
}

}  // namespace fuzzsupport
