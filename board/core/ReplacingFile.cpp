#include "board/core/ReplacingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace board {
namespace {

// The files being written, for the signal handler to remove: fixed slots of plain characters,
// since a handler may not allocate or lock. A process writes a handful of outputs at a time; one
// past the slots is simply left behind by a signal.
constexpr size_t PendingSlots = 16;
struct Pending {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
Pending pendingFiles[PendingSlots];

extern "C" void RemovePendingAndStop(int signal) {
  for (Pending& pending : pendingFiles) {
    if (pending.used.load()) ::unlink(pending.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Once per process, and only for the signals whose default is to end it and that nobody else has
// claimed: a program that ignores or handles them keeps its own handling.
void WatchStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = RemovePendingAndStop;
      sigemptyset(&handler.sa_mask);
      ::sigaction(signal, &handler, nullptr);
    }
  });
}

void Remember(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (Pending& pending : pendingFiles) {
    bool expected = false;
    if (pending.used.load() || !pending.used.compare_exchange_strong(expected, true)) continue;
    // Marked used before the name is whole: at worst a signal in between removes a file that
    // does not exist.
    std::memcpy(pending.path, path.c_str(), path.size() + 1);
    return;
  }
}

void Forget(const std::string& path) {
  for (Pending& pending : pendingFiles) {
    if (pending.used.load() && path == pending.path) {
      pending.used.store(false);
      return;
    }
  }
}

std::string Reason(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }

// A name beside `target` that nothing has yet; the file is made there, readable as umask allows.
int MakeTemporary(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; attempt++) {
    unsigned mix = entropy() ^ (counter.fetch_add(1) * 2654435761u) ^ static_cast<unsigned>(::getpid());
    std::string suffix;
    for (int i = 0; i < 6; i++, mix /= 36) suffix += Letters[mix % 36];
    temporary = target + ".incomplete-" + suffix;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::open(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "cannot write a file with no name";
    return nullptr;
  }
  struct stat info {};
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      if (error) *error = "cannot write " + path + ": it is a folder";
      return nullptr;
    }
    // A device, a FIFO, a socket: what it is stays, and it takes the bytes as they come.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = Reason(path, errno);
      return nullptr;
    }
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, path, path, ""));
  }
  // The file a link names is the one replaced, so that the link stays a link.
  std::string target = path;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  WatchStopSignals();
  std::string temporary;
  int fd = MakeTemporary(target, temporary);
  if (fd < 0) {
    if (error) *error = Reason(path, errno);
    return nullptr;
  }
  Remember(temporary);
  // The new file takes the old one's permissions, as writing over it would have kept them.
  if (exists) ::fchmod(fd, info.st_mode & 07777);
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, path, target, temporary));
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    Forget(temporary_);
    temporary_.clear();
  }
}

bool ReplacingFile::commit(std::string* error) {
  int closed = ::close(fd_);
  int closeError = errno;
  fd_ = -1;
  if (closed != 0) {
    if (error) *error = Reason(path_, closeError);
    discard();
    return false;
  }
  if (temporary_.empty()) return true;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    if (error) *error = Reason(path_, errno);
    discard();
    return false;
  }
  Forget(temporary_);
  temporary_.clear();
  return true;
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string* error) {
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path, error);
  if (!file) return false;
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t done = ::write(file->fd(), at, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (error) *error = Reason(path, done < 0 ? errno : ENOSPC);
      return false;
    }
    at += done;
    size -= static_cast<size_t>(done);
  }
  return file->commit(error);
}

}  // namespace board
