#pragma once
// The JSON files a user hands the board (a config, an eye): read whole up to a size, one value and
// nothing after it, and no object that names a key twice. A JSON reader would keep one of two
// equal keys and drop the other without a word, so a setting written twice, the second time
// meant as a change, would be taken or ignored by chance.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace board {

class JsonFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text as one JSON value; throws JsonFileError (the reader's message, or the key named twice).
nlohmann::json ParseJsonText(const std::string& text);

// `what` names the file in messages ("config file", "eye file"): "cannot read WHAT PATH",
// "WHAT PATH: more than LIMIT bytes", "WHAT PATH: <what is wrong with the text>".
nlohmann::json ReadJsonFile(const std::string& path, size_t limit, const std::string& what);

}  // namespace board
