// The block a page's writes reuse: one operation in it at a time, any other on the heap.

#include <cstring>

#include <gtest/gtest.h>

#include "net/handler_memory.hpp"

namespace {

TEST(HandlerMemory, TheBlockIsLentToOneOperationAtATime) {
    corvela::handler_memory memory;
    void* const first = memory.allocate(1200);
    // A second operation while the first holds the block, and a third after the second
    // ended: neither may share the first's memory.
    void* const second = memory.allocate(1200);
    EXPECT_NE(second, first);
    std::memset(second, 0xbb, 1200);
    memory.deallocate(second);
    void* const third = memory.allocate(1200);
    EXPECT_NE(third, first);
    std::memset(first, 0xaa, 1200);
    memory.deallocate(third);
    memory.deallocate(first);

    // Given back, the block serves the next operation, a smaller one too.
    void* const again = memory.allocate(800);
    EXPECT_EQ(again, first);
    memory.deallocate(again);
}

TEST(HandlerMemory, ALargerOperationGetsABlockItFits) {
    corvela::handler_memory memory;
    memory.deallocate(memory.allocate(64));
    // Written to its end: under AddressSanitizer a block kept at 64 bytes would be caught.
    void* const large = memory.allocate(4096);
    std::memset(large, 0xcc, 4096);
    memory.deallocate(large);
    void* const next = memory.allocate(4000);
    EXPECT_EQ(next, large);
    memory.deallocate(next);
}

TEST(HandlerMemory, TheAllocatorRebindsOntoTheSameBlock) {
    corvela::handler_memory memory;
    corvela::handler_allocator<int> ints(memory);
    corvela::handler_allocator<char> chars(ints);  // rebound, as Asio does for its operations
    EXPECT_TRUE(ints == chars);
    int* const held = ints.allocate(300);
    char* const other = chars.allocate(16);
    EXPECT_NE(static_cast<void*>(other), static_cast<void*>(held));
    chars.deallocate(other, 16);
    ints.deallocate(held, 300);
    EXPECT_EQ(static_cast<void*>(chars.allocate(1200)), static_cast<void*>(held));
}

}  // namespace
