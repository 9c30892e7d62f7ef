#pragma once
// A margining campaign (docs/campaigns.md): fixed board settings, axes of values, and the eyes
// (families with their shape parameters and seed ranges, or eye files), expanded into points, the
// full product or a seeded sample of it. Points are numbered in the product (axes in key order, the
// last fastest, the eyes fastest of all) and computed from their number, so that a campaign of any
// size takes no memory for its points.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelboard {

class CampaignError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using PointSettings = std::map<std::string, std::string>;

struct SweepPoint {
  uint64_t index = 0;  // in the full product
  // What the campaign calls the point beyond its board settings: the eye entry's family, and the
  // memory type and timing selector that make up chip.strap.
  PointSettings labels;
  PointSettings settings;
};

// One entry of "eyes": every combination of its shape parameters' values, each with every seed.
struct EyeEntry {
  std::string family;
  std::optional<std::string> file;
  std::vector<std::pair<std::string, std::vector<std::string>>> shape;  // board key, values
  std::vector<std::string> seeds;                                        // empty: dram.seed not set
  uint64_t count() const;
};

struct Axis {
  std::string key;  // a board setting, or memory_type / timing_selector (bits of chip.strap)
  std::vector<std::string> values;
};

class Campaign {
 public:
  // Throws CampaignError with a message that names the place in the file.
  static Campaign FromFile(const std::string& path);
  static Campaign FromJson(const std::string& text, const std::string& baseDirectory);

  const std::string& name() const { return name_; }
  uint64_t productSize() const { return product_; }
  // The points the campaign boots: the product, or the sample in product order.
  uint64_t size() const { return sampled_ ? sample_.size() : product_; }
  uint64_t indexAt(uint64_t position) const { return sampled_ ? sample_[position] : position; }
  SweepPoint point(uint64_t index) const;

 private:
  std::string name_;
  std::vector<Axis> axes_;
  std::vector<EyeEntry> eyes_;
  uint64_t eyeCount_ = 1;
  uint64_t product_ = 1;
  bool sampled_ = false;
  std::vector<uint64_t> sample_;
};

// The positions of the campaign's points that shard K of N takes: every N-th from K-1 on.
struct Shard {
  uint64_t k = 1, n = 1;
  uint64_t count(uint64_t points) const { return points / n + (points % n > k - 1 ? 1 : 0); }
  uint64_t position(uint64_t j) const { return j * n + (k - 1); }
};
// "K/N", 1 <= K <= N; nothing for anything else.
std::optional<Shard> ParseShard(const std::string& text);

}  // namespace qelboard
