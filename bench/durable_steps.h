// The durable steps of a roll-over, in the order the program makes them (an
// strace of a roll-over shows them: tests/durability_order_test.cc holds the
// program to that order). The folder's journal (TAVRIMEX.LCK) gets a record
// of the roll-over's state at each step, appended and made durable
// (fsync) before the next step begins: archiving, the archiver's process
// noted, archived, count file deleted, copied, published, emptying, written
// back and done, nine records in all. Between them:
//   - after the archiver the log's file system is synced (syncfs: the
//     archiver `true` the benchmark runs writes no archive into the folder);
//   - the new log is written under its temporary name and made durable;
//   - it is renamed CALLER.$$$ and its folder made durable;
//   - the log is emptied, written again from the new log and made durable;
//   - CALLER.$$$ is erased.
// Each file goes out in pieces of 1 MB while a second thread syncs what is
// written so far, in one of two ways, neither always the faster on this
// disk:
//   --steady  each piece is handed to the disk at once (sync_file_range) and
//             the thread syncs again as soon as anything more is written;
//   --steps   the thread syncs once every 8 MB written, nothing is handed
//             early.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace bench {

constexpr std::size_t kPiece = 1024 * 1024;
constexpr std::size_t kStep = 8 * kPiece;

enum class Way { kSteady, kSteps };

// "--steady" or "--steps"; false for anything else.
inline bool WayNamed(const std::string& name, Way& way) {
  if (name != "--steady" && name != "--steps") return false;
  way = name == "--steady" ? Way::kSteady : Way::kSteps;
  return true;
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Syncs `fd` whenever `every` bytes more have been written than the last
// sync covered.
class Syncer {
 public:
  Syncer(int fd, std::size_t every) : fd_(fd), every_(every), thread_([this] { Run(); }) {}
  ~Syncer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Written(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      written_ = bytes;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    std::size_t synced = 0;
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || written_ >= synced + every_; });
      if (stop_) return;
      synced = written_;
      lock.unlock();
      ::fdatasync(fd_);
      lock.lock();
    }
  }

  int fd_;
  std::size_t every_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t written_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

inline void WriteDurably(int fd, std::string_view bytes, const std::string& name, Way way) {
  {
    Syncer syncer(fd, way == Way::kSteady ? 1 : kStep);
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      const std::size_t size = std::min(kPiece, bytes.size() - at);
      if (::write(fd, bytes.data() + at, size) != static_cast<ssize_t>(size)) Fail(name);
      if (way == Way::kSteady) {
        ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(size),
                          SYNC_FILE_RANGE_WRITE);
      }
      syncer.Written(at + size);
    }
  }
  if (::fsync(fd) != 0) Fail(name);
  if (::close(fd) != 0) Fail(name);
}

// The folder's journal and the log's files, by the log's path.
class Rollover {
 public:
  explicit Rollover(const std::string& log)
      : log_(log),
        dir_(log.substr(0, log.rfind('/') + 1)),
        temp_(dir_ + "CALLER.$$~"),
        copy_(dir_ + "CALLER.$$$") {
    const std::string journal = dir_ + "TAVRIMEX.LCK";
    journal_ = ::open(journal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (journal_ < 0) Fail(journal);
  }
  ~Rollover() { ::close(journal_); }

  // The steps up to the new log's copy: archiving (twice), the file
  // system's sync after the archiver, archived, count file deleted.
  void UpToTheCopy() {
    Record(370);
    Record(370);
    const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::syncfs(folder) != 0 || ::close(folder) != 0) Fail(dir_);
    Record(380);
    Record(370);
  }

  // The steps from the new log's copy on, the new log being `bytes`.
  void FromTheCopy(std::string_view bytes, Way way) {
    const int out = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) Fail(temp_);
    WriteDurably(out, bytes, temp_, way);
    Record(480);  // copied
    if (::rename(temp_.c_str(), copy_.c_str()) != 0) Fail(copy_);
    const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0) Fail(dir_);
    Record(465);  // published
    Record(475);  // emptying
    const int again = ::open(log_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (again < 0) Fail(log_);
    WriteDurably(again, bytes, log_, way);
    Record(477);  // written back
    if (::unlink(copy_.c_str()) != 0) Fail(copy_);
    Record(110);  // done
  }

 private:
  // A record of the journal's size, appended and made durable.
  void Record(std::size_t size) {
    const std::string record(size, 'r');
    const off_t end = ::lseek(journal_, 0, SEEK_END);
    if (::pwrite(journal_, record.data(), record.size(), end) !=
            static_cast<ssize_t>(record.size()) ||
        ::fsync(journal_) != 0) {
      Fail("journal");
    }
  }

  std::string log_, dir_, temp_, copy_;
  int journal_ = -1;
};

}  // namespace bench
