#include "tools/qelboard/OutputFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "board/core/ReplacingFile.h"
#include "tools/qelboard/ExitStatus.h"

namespace qelboard {

namespace {

// What a path stands for: the file it reaches, or the name it would create; nothing for a
// character device, which any number of outputs may share.
std::optional<std::string> Identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISCHR(info.st_mode)) return std::nullopt;
    return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return "name " + (error ? path : resolved.string());
}

}  // namespace

int CheckFilesApart(const char* command, const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                    std::ostream& err) {
  // Inputs may share a file among themselves: reading it twice destroys nothing.
  std::vector<std::pair<const NamedFile*, std::string>> read, written;
  for (const NamedFile& file : inputs) {
    if (std::optional<std::string> identity = Identity(file.path)) read.emplace_back(&file, *identity);
  }
  for (const NamedFile& file : outputs) {
    std::optional<std::string> identity = Identity(file.path);
    if (!identity) continue;
    for (const auto* list : {&written, &read}) {
      for (const auto& [other, otherIdentity] : *list) {
        if (otherIdentity != *identity) continue;
        err << command << ": " << other->what << " and " << file.what << " name the same file " << file.path
            << (list == &read ? ": writing it would destroy what is read\n" : ": one output would destroy the other\n");
        return ExitUsage;
      }
    }
    written.emplace_back(&file, *identity);
  }
  return ExitSuccess;
}

int WriteOutputFile(const char* command, const std::string& path, std::span<const uint8_t> bytes,
                    std::ostream& err) {
  std::string error;
  if (!board::WriteWholeFile(path, bytes.data(), bytes.size(), &error)) {
    err << command << ": " << error << "\n";
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace qelboard
