#pragma once

#include <atomic>

namespace tavrimex {

// The process group of the child program that the run waits for, else 0.
// Set by the program run from the child's start until its wait is over;
// read by the run's stop and continue handlers, which stop and continue
// the group along with the run. Lock-free, so a handler may read it.
namespace child_group_detail {
inline std::atomic<int> group{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace child_group_detail

inline int WaitedChildGroup() { return child_group_detail::group.load(std::memory_order_relaxed); }
inline void SetWaitedChildGroup(int group) {
  child_group_detail::group.store(group, std::memory_order_relaxed);
}

}  // namespace tavrimex
