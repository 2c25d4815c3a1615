/*
 * Shares out a fixed budget of descriptors among connections and lets a newcomer displace one that
 * is only waiting for a request. A slot is counted in by admit, alternates between await_request
 * and request_came, may turn into a page through become_page and then announce, and is counted out
 * by release. It keeps an iterator into each list it joins, so leaving one needs no search.
 * request_came has to precede become_page, which leaves the waiting list alone: a page still
 * listed there could be displaced as if it held two descriptors.
 */
#include "http/connection_limits.hpp"

namespace corvela {

namespace {

constexpr std::size_t http_descriptors = 2;  // the socket and a file being sent
constexpr std::size_t page_descriptors = 1;

}  // namespace

std::shared_ptr<connection_slot> connection_limits::admit(boost::asio::ip::address const& address) {
    std::string key = client_key(address);
    std::function<void()> make_room;
    {
        std::lock_guard lock(mutex_);
        std::size_t const usable = limits_.descriptor_limit > limits_.own_descriptors
                                       ? limits_.descriptor_limit - limits_.own_descriptors
                                       : 0;
        bool const full = descriptors_ + http_descriptors > usable;
        if (full && waiting_.empty()) return nullptr;
        auto& from_address = per_address_[key];
        // Tested before anyone is displaced, so an address at its cap cannot cost another
        // connection its place.
        if (from_address >= limits_.per_address) return nullptr;
        ++from_address;
        if (full) {
            // The descriptors of the one that waited longest pass to this one now; its
            // socket goes as soon as its strand runs the close.
            connection_slot& longest = *waiting_.front();
            stop_waiting(longest);
            // The count stays as it is: two descriptors change owner, and the closed place makes
            // release subtract none for the old one. Its address stays counted until its slot is
            // destroyed.
            longest.place_ = place::closed;
            make_room = std::move(longest.close_);
        } else {
            descriptors_ += http_descriptors;
        }
    }
    // Run without the lock, since a close that destroyed its slot here would enter release and
    // lock the same mutex again.
    if (make_room) make_room();
    return std::make_shared<connection_slot>(shared_from_this(), address, std::move(key));
}

bool connection_limits::await_request(connection_slot& slot, std::function<void()> close) {
    std::lock_guard lock(mutex_);
    if (slot.place_ == place::closed) return false;
    if (slot.place_ != place::request) return true;  // a page waits for nothing here
    slot.close_ = std::move(close);
    // A repeated call leaves the slot where it is in the list, so calling again does not make it
    // look like a newer arrival.
    if (!slot.waiting_) {
        slot.in_waiting_ = waiting_.insert(waiting_.end(), &slot);
        slot.waiting_ = true;
    }
    return true;
}

void connection_limits::request_came(connection_slot& slot) {
    std::lock_guard lock(mutex_);
    stop_waiting(slot);
    slot.close_ = nullptr;
}

void connection_limits::stop_waiting(connection_slot& slot) {
    if (!slot.waiting_) return;
    waiting_.erase(slot.in_waiting_);
    slot.waiting_ = false;
}

std::size_t connection_limits::pages_share(bool local) const {
    // With a limit of 256, 32 own descriptors and a reserve of 96, pages from the network stop at
    // 128 and local ones at 176.
    std::size_t const kept = limits_.own_descriptors + limits_.request_reserve / (local ? 2 : 1);
    return limits_.descriptor_limit > kept ? limits_.descriptor_limit - kept : 0;
}

bool connection_limits::become_page(connection_slot& slot) {
    std::lock_guard lock(mutex_);
    // The close may still be on its way when an upgrade arrives; the descriptors already belong to
    // another connection, so there is nothing left to turn into a page.
    if (slot.place_ == place::closed) return false;
    if (slot.place_ != place::request) return true;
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
        bool const room = descriptors_ - on_probation_ + page_descriptors <= pages_share(slot.address_.is_loopback());
        if (room) {
            slot.place_ = place::page;
            --on_probation_;
        } else if (!control) {
            // The place stays probation, so release still lowers both counts when the refused
            // page's slot goes.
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
    if (slot.place_ == place::request) descriptors_ -= http_descriptors;
    else if (slot.place_ != place::closed) descriptors_ -= page_descriptors;
    if (slot.place_ == place::probation) --on_probation_;
    if (slot.closable_) closable_.erase(slot.in_closable_);
    stop_waiting(slot);
    auto const found = per_address_.find(slot.key_);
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

bool connection_slot::become_page() { return limits_->become_page(*this); }

bool connection_slot::announce(bool control, std::function<void()> close) {
    bool stays = true;
    auto const make_room = limits_->announce(*this, control, std::move(close), stays);
    if (make_room) make_room();
    return stays;
}

}  // namespace corvela
