#pragma once
// What a campaign's lines add up to, taken one line at a time (a campaign of any size takes the
// same memory): the trained fraction by axis value, a histogram of the smallest margin of each
// boot's chosen settings, the trained fraction against each eye family's width parameter, and the
// worst points with the commands that replay them. Printed as text and drawn as a PNG.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qelboard {

class SweepSummary {
 public:
  struct Count {
    uint64_t trained = 0, total = 0;
  };
  struct Worst {
    uint64_t point = 0;
    bool trained = false;
    std::optional<int> margin;
    std::string family, gaveUp, replay;
  };
  static constexpr size_t WorstKept = 10;
  static constexpr size_t ValuesKept = 256;  // per axis; the rest count as "others"

  void add(const nlohmann::json& line);
  void print(std::ostream& out) const;
  bool plot(const std::string& path, std::string* error) const;

  uint64_t points() const { return points_; }
  uint64_t trained() const { return trained_; }

  // An axis's values in the order a reader expects: numbers by value, then words.
  static bool ValueBefore(const std::string& a, const std::string& b);

 private:
  // The axes whose values differ between points, in key order.
  std::vector<std::string> varyingAxes() const;

  uint64_t points_ = 0, trained_ = 0, gaveUp_ = 0, errors_ = 0, screenMatches_ = 0;
  uint64_t boardNs_ = 0, engineRuns_ = 0;
  std::map<std::string, std::map<std::string, Count>> byAxis_;
  std::map<int, uint64_t> margins_;  // smallest margin per boot, by value
  uint64_t withoutMargin_ = 0;
  std::map<std::string, std::map<std::string, Count>> byWidth_;  // family -> width -> count
  std::vector<Worst> worst_;
};

}  // namespace qelboard
