#pragma once
// An output that never destroys what was there. A regular file (or a name where nothing is yet) is
// written under a new name in the same folder and renamed over the path only once it is whole, so
// a write that fails, or a process that is stopped, leaves the old file as it was; a path that is
// not a regular file (a device, a FIFO, a terminal) is written as it is and never removed or
// replaced. A symbolic link is followed: the file it names is the one replaced.
//
// What is still being written lies at PATH.incomplete-XXXXXX. Stopped by SIGINT, SIGTERM or SIGHUP
// (where the process has not set its own handling of them), the process removes those files on its
// way out; killed outright, it leaves them, and they show by their name what they are.
#include <memory>
#include <string>

namespace board {

class ReplacingFile {
 public:
  // Null, with `error` set ("cannot write PATH: REASON"), when no file can be made there.
  static std::unique_ptr<ReplacingFile> open(const std::string& path, std::string* error);
  ~ReplacingFile();  // not committed: the new file goes, the path keeps what it held
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  // True when the path itself is written (it is not a regular file).
  bool inPlace() const { return temporary_.empty(); }
  const std::string& path() const { return path_; }
  // Closes the file and puts it in place. False, with `error` set, when closing or renaming
  // fails; the path then keeps what it held. Called once.
  bool commit(std::string* error);

 private:
  ReplacingFile(int fd, std::string path, std::string target, std::string temporary)
      : fd_(fd), path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)) {}
  void discard();

  int fd_;
  std::string path_;       // as given, for messages
  std::string target_;     // what is replaced: the path with its links followed
  std::string temporary_;  // empty when written in place
};

// The whole of `bytes` as the file at `path`, through a ReplacingFile; false with `error` set.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string* error);

}  // namespace board
