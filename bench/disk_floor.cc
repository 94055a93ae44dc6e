// The durable steps of a trim and nothing else, to show what the disk alone
// costs: the bytes of the new log are read into memory before the clock
// starts, and then written as the roll-over writes them, in the same order
// with the same syncs. The copy is written under its temporary name and made
// durable, its record appended to the folder's journal and made durable, the
// copy renamed and its folder synced; the record that the log is being
// emptied is appended and made durable; the log is emptied, written again and
// made durable; the copy is erased and the journal emptied and made durable. Each file goes out in
// pieces of 1 MB while a second thread syncs what is written so far, in one of two ways, neither
// always the faster on this disk:
//   --steady  each piece is handed to the disk at once (sync_file_range) and
//             the thread syncs again as soon as anything more is written;
//   --steps   the thread syncs once every 8 MB written, nothing is handed
//             early.
// No program start, no archiver, no scan, no reading and no line rules are
// counted. Prints the seconds the steps took.
// Usage: disk_floor --steady|--steps NEW_LOG LOG
//   (NEW_LOG holds the bytes the log ends with)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kPiece = 1024 * 1024;
constexpr std::size_t kStep = 8 * kPiece;

enum class Way { kSteady, kSteps };

[[noreturn]] void Fail(const std::string& what) {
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

void WriteDurably(int fd, const std::string& bytes, const std::string& name, Way way) {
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

// A record of the journal's size, appended and made durable.
void AppendRecord(int journal) {
  const std::string record(320, 'r');
  const off_t end = ::lseek(journal, 0, SEEK_END);
  if (::pwrite(journal, record.data(), record.size(), end) != static_cast<ssize_t>(record.size()) ||
      ::fsync(journal) != 0) {
    Fail("journal");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string way_name = argc == 4 ? argv[1] : "";
  if (way_name != "--steady" && way_name != "--steps") {
    std::fputs("usage: disk_floor --steady|--steps NEW_LOG LOG\n", stderr);
    return 2;
  }
  const Way way = way_name == "--steady" ? Way::kSteady : Way::kSteps;
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string log = argv[3];
  const std::string dir = log.substr(0, log.rfind('/') + 1);
  const std::string temp = dir + "CALLER.$$~", copy = dir + "CALLER.$$$";
  const std::string journal_path = dir + "TAVRIMEX.LCK";

  const auto start = std::chrono::steady_clock::now();
  const int journal = ::open(journal_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (journal < 0) Fail(journal_path);
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) Fail(temp);
  WriteDurably(out, bytes, temp, way);
  AppendRecord(journal);
  if (::rename(temp.c_str(), copy.c_str()) != 0) Fail(copy);
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0) Fail(dir);
  AppendRecord(journal);
  const int again = ::open(log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (again < 0) Fail(log);
  WriteDurably(again, bytes, log, way);
  if (::unlink(copy.c_str()) != 0) Fail(copy);
  if (::ftruncate(journal, 0) != 0 || ::fsync(journal) != 0 || ::close(journal) != 0) {
    Fail(journal_path);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
}
