#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace corvela {

// One reusable block for a chain of asynchronous operations of which at most one is
// pending at a time, such as a connection's writes. A WebSocket write over TCP takes an
// operation of more than a kilobyte, past what Asio's per-thread cache keeps, so without
// this every frame to every page was a malloc and a free. The block grows to the largest
// operation seen; a second allocation while it is taken goes to the heap as before.
class handler_memory {
public:
    handler_memory() = default;
    handler_memory(handler_memory const&) = delete;
    handler_memory& operator=(handler_memory const&) = delete;

    void* allocate(std::size_t size) {
        if (in_use_) return ::operator new(size);
        if (size > capacity_) {
            block_.reset(static_cast<std::byte*>(::operator new(size)));
            capacity_ = size;
        }
        in_use_ = true;
        return block_.get();
    }

    void deallocate(void* pointer) {
        if (pointer == block_.get()) in_use_ = false;
        else ::operator delete(pointer);
    }

private:
    struct release {
        void operator()(std::byte* p) const { ::operator delete(p); }
    };
    std::unique_ptr<std::byte, release> block_;
    std::size_t capacity_ = 0;
    bool in_use_ = false;
};

// The allocator a handler names as its allocator_type, so that Asio takes the memory of
// its operations from a handler_memory.
template <class T>
class handler_allocator {
public:
    using value_type = T;

    explicit handler_allocator(handler_memory& memory) : memory_(&memory) {}
    template <class U>
    handler_allocator(handler_allocator<U> const& other) noexcept : memory_(other.memory_) {}

    T* allocate(std::size_t n) { return static_cast<T*>(memory_->allocate(sizeof(T) * n)); }
    void deallocate(T* pointer, std::size_t) { memory_->deallocate(pointer); }

    template <class U>
    bool operator==(handler_allocator<U> const& other) const noexcept {
        return memory_ == other.memory_;
    }

private:
    template <class>
    friend class handler_allocator;
    handler_memory* memory_;
};

}  // namespace corvela
