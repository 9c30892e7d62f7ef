/*
 * Reads a size-limited JSON file strictly: ReadJsonFile loads the bytes, ParseJsonText parses
 * them, and failures come out as JsonFileError, prefixed with the kind of file and its path.
 */
#include "board/JsonFile.h"

#include <set>
#include <vector>

#include "board/BoardSettings.h"
#include "board/core/BoundedFile.h"

namespace board {

nlohmann::json ParseJsonText(const std::string& text) {
  // One set of keys per object being read, innermost last.
  std::vector<std::set<std::string>> open;
  // The parser would otherwise let a repeated key replace the earlier value silently. Sets are
  // kept per object, so {"a":{"a":1}} passes and {"a":1,"a":2} is refused.
  auto watch = [&open](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) {
      open.emplace_back();
    } else if (event == Event::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == Event::key && !open.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      if (!open.back().insert(key).second) {
        throw JsonFileError("the key '" + Excerpt(key) + "' appears twice in one object");
      }
    }
    // True keeps the value; false would drop it from the result.
    return true;
  };
  try {
    // The whole text must be the one value: what follows it is refused, not ignored.
    return nlohmann::json::parse(text, watch);
  } catch (const nlohmann::json::exception& e) {
    // Parser messages can quote the input, so they are escaped and cut at 160 bytes.
    throw JsonFileError(Excerpt(e.what(), 160));
  }
}

nlohmann::json ReadJsonFile(const std::string& path, size_t limit, const std::string& what) {
  std::vector<uint8_t> bytes;
  FileRead read = ReadBoundedFile(path, limit, bytes);
  if (read == FileRead::Unreadable) throw JsonFileError("cannot read " + what + " " + path);
  if (read == FileRead::TooLarge) {
    throw JsonFileError(what + " " + path + ": more than " + std::to_string(limit) + " bytes");
  }
  try {
    return ParseJsonText(std::string(bytes.begin(), bytes.end()));
  } catch (const JsonFileError& e) {
    throw JsonFileError(what + " " + path + ": " + e.what());
  }
}

}  // namespace board
