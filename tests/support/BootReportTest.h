#pragma once
// qelboard boot called in-process with --report into a fresh directory, and the report read back.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fonts/TempDirectory.h"
#include "tools/qelboard/Commands.h"

namespace qel::test {

class BootReportTest : public TempDirectoryTest {
 protected:
  int Boot(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"qelboard", "boot", "--report", PathOf("report.json")});
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    return qelboard::Main(static_cast<int>(argv.size()), argv.data());
  }
  nlohmann::json Report() {
    std::ifstream in(PathOf("report.json"));
    return nlohmann::json::parse(in);
  }
};

}  // namespace qel::test
