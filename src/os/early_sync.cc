#include "os/early_sync.h"

#include <signal.h>

#include <cerrno>
#include <utility>

namespace tavrimex {

void EarlySync::Written(int fd, off_t written) {
  if (written - synced_ < kEvery) return;
  std::unique_lock lock(mutex_);
  if (busy_) return;  // the next call asks again
  if (!thread_.joinable()) {
    // The thread is made with every signal blocked and keeps that mask.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    stop_ = false;
    thread_ = std::thread(&EarlySync::Run, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  fd_ = fd;
  busy_ = true;
  synced_ = written;
  wake_.notify_one();
}

int EarlySync::Stop() {
  {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
      synced_ = 0;
      return std::exchange(error_, 0);
    }
    stop_ = true;
    wake_.notify_one();
  }
  thread_.join();
  synced_ = 0;
  return std::exchange(error_, 0);
}

void EarlySync::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return fd_ >= 0 || stop_; });
    if (fd_ >= 0) {
      const int fd = fd_;
      lock.unlock();
      const int result = sync_(fd);
      // Files without anything to make durable (a device) say so.
      const int error = result == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
      lock.lock();
      if (error != 0 && error_ == 0) error_ = error;
      fd_ = -1;
      busy_ = false;
      continue;
    }
    return;
  }
}

}  // namespace tavrimex
