/*
 * Tracks descriptors in use and connections per address, and moves each connection from request to
 * page as it is upgraded. admit counts it in, become_page swaps its two descriptors for one,
 * announce settles its place once its kind is known, and release undoes what the slot's place says
 * it still holds. The counts, the list of closable pages and each slot's place change under one
 * mutex.
 */
#include "connection_limits.hpp"

namespace corvela {

namespace {

constexpr std::size_t http_descriptors = 2;  // the socket and a file being sent
constexpr std::size_t page_descriptors = 1;

}  // namespace

std::shared_ptr<connection_slot> connection_limits::admit(boost::asio::ip::address const& address) {
    {
        std::lock_guard lock(mutex_);
        // With a limit of 1024 and 32 kept back, usable is 992: at 990 in use one more connection
        // fits, at 991 it is refused. A limit no larger than the kept part gives 0, since the
        // unsigned subtraction would wrap.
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

std::size_t connection_limits::pages_share(bool local) const {
    std::size_t const kept = limits_.own_descriptors + limits_.request_reserve / (local ? 2 : 1);
    return limits_.descriptor_limit > kept ? limits_.descriptor_limit - kept : 0;
}

bool connection_limits::become_page(connection_slot& slot) {
    std::lock_guard lock(mutex_);
    // The slot's own two descriptors are already in the count, so the subtraction cannot go below
    // zero; with 100 in use the result is 99.
    std::size_t const after = descriptors_ - http_descriptors + page_descriptors;
    // Pages on probation are counted apart, so that they never crowd the pages' share.
    if (after - on_probation_ <= pages_share(slot.address_.is_loopback())) {
        slot.place_ = place::page;
    } else if (on_probation_ < limits_.probation) {
        slot.place_ = place::probation;
        ++on_probation_;
    } else {
        return false;
    }
    descriptors_ = after;
    return true;
}

std::function<void()> connection_limits::announce(connection_slot& slot, bool control, std::function<void()> close,
                                                  bool& stays) {
    std::lock_guard lock(mutex_);
    stays = true;
    if (slot.place_ == place::probation) {
        // This slot is in both counters, so their difference leaves it out and its one descriptor
        // is added back as if it were joining.
        bool const room = descriptors_ - on_probation_ + page_descriptors <= pages_share(slot.address_.is_loopback());
        if (room) {
            slot.place_ = place::page;
            --on_probation_;
        } else if (!control) {
            stays = false;
            return {};
        } else if (!closable_.empty()) {
            // The newest output or remote goes on probation on its way out and this page
            // takes its place: the counts stay as they were.
            connection_slot& newest = *closable_.back();
            closable_.pop_back();
            newest.closable_ = false;
            newest.place_ = place::probation;
            slot.place_ = place::page;
            return std::move(newest.close_);
        }
    }
    if (!control && slot.place_ == place::page) {
        slot.close_ = std::move(close);
        slot.in_closable_ = closable_.insert(closable_.end(), &slot);
        slot.closable_ = true;
    }
    return {};
}

void connection_limits::release(connection_slot& slot) {
    std::lock_guard lock(mutex_);
    descriptors_ -= slot.place_ == place::request ? http_descriptors : page_descriptors;
    if (slot.place_ == place::probation) --on_probation_;
    // A page that gave its place away was unlisted then, so its iterator is not erased twice.
    if (slot.closable_) closable_.erase(slot.in_closable_);
    auto const found = per_address_.find(slot.address_);
    if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
}

std::size_t connection_limits::descriptors_in_use() const {
    std::lock_guard lock(mutex_);
    return descriptors_;
}

std::size_t connection_limits::pages_on_probation() const {
    std::lock_guard lock(mutex_);
    return on_probation_;
}

bool connection_slot::become_page() {
    // A second pass would take off two descriptors for a connection that now holds one.
    if (place_ != connection_limits::place::request) return true;
    return limits_->become_page(*this);
}

bool connection_slot::announce(bool control, std::function<void()> close) {
    bool stays = true;
    auto const make_room = limits_->announce(*this, control, std::move(close), stays);
    // Called once the lock is gone: should the close end in release, it would need the same mutex,
    // which one thread cannot lock twice.
    if (make_room) make_room();
    return stays;
}

}  // namespace corvela
