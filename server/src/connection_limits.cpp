#include "connection_limits.hpp"

namespace corvela {

namespace {

constexpr std::size_t http_descriptors = 2;  // the socket and a file being sent
constexpr std::size_t page_descriptors = 1;

}  // namespace

std::shared_ptr<connection_slot> connection_limits::admit(boost::asio::ip::address const& address) {
    {
        std::lock_guard lock(mutex_);
        std::size_t const usable = limits_.descriptor_limit > limits_.own_descriptors
                                       ? limits_.descriptor_limit - limits_.own_descriptors
                                       : 0;
        if (descriptors_ + http_descriptors > usable) return nullptr;
        auto& from_address = per_address_[address];
        if (from_address >= limits_.per_address) return nullptr;
        ++from_address;
        descriptors_ += http_descriptors;
    }
    return std::make_shared<connection_slot>(shared_from_this(), address);
}

bool connection_limits::become_page(bool local) {
    std::lock_guard lock(mutex_);
    std::size_t const kept = limits_.own_descriptors + limits_.request_reserve / (local ? 2 : 1);
    std::size_t const for_pages = limits_.descriptor_limit > kept ? limits_.descriptor_limit - kept : 0;
    std::size_t const after = descriptors_ - http_descriptors + page_descriptors;
    if (after > for_pages) return false;
    descriptors_ = after;
    return true;
}

void connection_limits::release(boost::asio::ip::address const& address, bool page) {
    std::lock_guard lock(mutex_);
    descriptors_ -= page ? page_descriptors : http_descriptors;
    auto const found = per_address_.find(address);
    if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
}

std::size_t connection_limits::descriptors_in_use() const {
    std::lock_guard lock(mutex_);
    return descriptors_;
}

bool connection_slot::become_page() {
    if (page_) return true;
    page_ = limits_->become_page(address_.is_loopback());
    return page_;
}

}  // namespace corvela
