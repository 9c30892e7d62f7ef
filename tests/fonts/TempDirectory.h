/*
 * Names a directory after the running suite and test in SetUp, and lets tests build file paths
 * inside it with PathOf.
 */
#pragma once
// A fresh directory per test, removed afterwards; the process id keeps parallel runs apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qel::test {

class TempDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = std::filesystem::temp_directory_path() /
                 (std::string("qel-") + test->test_suite_name() + "-" + test->name() + "-" +
                  std::to_string(::getpid()));
    // A killed run skips TearDown, and process ids are reused, so old files could otherwise show
    // up here.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }

 private:
  std::filesystem::path directory_;
};

}  // namespace qel::test
