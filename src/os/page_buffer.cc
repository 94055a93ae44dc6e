/*
 * Allocates page-aligned storage anew on each size change and frees it with the same cached
 * alignment.
 */
#include "os/page_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tavrimex {

std::size_t PageBuffer::Alignment() {
  static const std::size_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
  }();
  return page;
}

void PageBuffer::Free::operator()(char* bytes) const {
  ::operator delete[](bytes, std::align_val_t(Alignment()));
}

void PageBuffer::resize(std::size_t size) {
  if (size == size_) return;
  std::unique_ptr<char[], Free> grown;
  if (size > 0) {
    // If this throws, the old buffer stays intact; growing from 4 to 10 leaves bytes 4 to 9
    // uninitialized.
    grown.reset(static_cast<char*>(::operator new[](size, std::align_val_t(Alignment()))));
    if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), std::min(size, size_));
  }
  // Frees the old block, so earlier data() pointers dangle; size 0 leaves null.
  bytes_ = std::move(grown);
  size_ = size;
}

}  // namespace tavrimex
