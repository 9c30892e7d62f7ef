#pragma once
// The firmware build's image and link map, for the tests that boot the shipped image. They are
// skipped where scripts/firmware-build has not run (QEL_IMAGE names another image); CI runs them
// after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string ShippedImage() {
  if (const char* path = std::getenv("QEL_IMAGE")) return path;
  return std::string(QEL_SOURCE_DIR) + "/build-firmware/QelEarlyVideoPeim.efi";
}

inline std::string ShippedImageMap() {
  return std::filesystem::path(ShippedImage()).replace_extension(".map").string();
}

#define QEL_NEEDS_SHIPPED_IMAGE()                                                          \
  do {                                                                                     \
    if (!std::filesystem::exists(testsupport::ShippedImage()) ||                           \
        !std::filesystem::exists(testsupport::ShippedImageMap())) {                        \
      GTEST_SKIP() << "no " << testsupport::ShippedImage() << " with its map: run scripts/firmware-build"; \
    }                                                                                      \
  } while (0)

}  // namespace testsupport
