#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrimex {

// Makes a large file durable in steps while it is still being written. The
// disk of a virtual machine takes written data into its host's cache at
// once, and the cost of a sync is that cache's flush, which grows with the
// data not yet flushed: a sync at the end waits for all of it. So once every
// few megabytes written, a thread of the run syncs what is written so far,
// while the writer goes on making the next pieces; the sync at the end then
// finds little left. These syncs only make data durable sooner: the file's
// own sync still comes after its last write, and the steps of the roll-over
// keep their order.
//
// The thread starts with the first early sync, so a small file never has
// one, and holds every signal blocked: they reach the run's own thread.
class EarlySync {
 public:
  using SyncCall = int (*)(int fd);
  // The data written since the last early sync that starts the next.
  static constexpr off_t kEvery = 8 * 1024 * 1024;

  explicit EarlySync(SyncCall sync = ::fdatasync) : sync_(sync) {}
  ~EarlySync() { Stop(); }
  EarlySync(const EarlySync&) = delete;
  EarlySync& operator=(const EarlySync&) = delete;

  // `fd` holds `written` bytes now: an early sync starts when kEvery more
  // than at the last one are written and none is under way.
  void Written(int fd, off_t written);
  // Waits for a sync under way and ends the thread; the next Written starts
  // afresh. Gives the errno of the first early sync that failed since the
  // last Stop, else 0: a failure that a later sync of the same descriptor
  // would no longer report. Called before the descriptor is closed.
  int Stop();

 private:
  void Run();

  SyncCall sync_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int fd_ = -1;  // the file of the sync asked for, -1: none
  bool stop_ = false;
  bool busy_ = false;  // a sync is asked for or under way
  int error_ = 0;
  off_t synced_ = 0;  // what the last early sync started from covered
};

}  // namespace tavrimex
