#include "os/page_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace tavrimex {
namespace {

bool OnAPage(const char* bytes) {
  return reinterpret_cast<std::uintptr_t>(bytes) % PageBuffer::Alignment() == 0;
}

TEST(PageBufferTest, StartsOnAPageAndKeepsItsBytesWhenResized) {
  EXPECT_EQ(PageBuffer::Alignment() & (PageBuffer::Alignment() - 1), 0u);
  // The sizes of the buffers the files are read in: small ones and pieces
  // of a megabyte, which `new char[]` places a few bytes past a page.
  for (const std::size_t size : {std::size_t(1), std::size_t(64 * 1024), std::size_t(1 << 20)}) {
    PageBuffer buffer(size);
    ASSERT_EQ(buffer.size(), size);
    EXPECT_TRUE(OnAPage(buffer.data())) << size;
    std::memset(buffer.data(), 'k', size);
    buffer.resize(2 * size + 3);
    EXPECT_TRUE(OnAPage(buffer.data())) << size;
    EXPECT_EQ(std::memchr(buffer.data(), 0, size), nullptr) << "lost bytes at " << size;
    EXPECT_EQ(buffer.data()[size - 1], 'k');
  }
  PageBuffer none;
  EXPECT_EQ(none.data(), nullptr);
  none.resize(0);
  EXPECT_EQ(none.size(), 0u);
}

}  // namespace
}  // namespace tavrimex
