#include "creation_limiter.hpp"

#include "client_key.hpp"

namespace corvela {

namespace {
constexpr std::int64_t hour_ms = 60 * 60 * 1000;
}

bool creation_limiter::allow(boost::asio::ip::address const& client) {
    std::int64_t const now = now_();
    std::lock_guard lock(mutex_);
    // Addresses that created nothing for an hour are forgotten, so the map stays small.
    if (created_.size() > 4096)
        std::erase_if(created_, [&](auto const& entry) { return entry.second.back() <= now - hour_ms; });
    auto& times = created_[client_key(client)];
    while (!times.empty() && times.front() <= now - hour_ms) times.pop_front();
    if (times.size() >= per_hour_) return false;
    times.push_back(now);
    return true;
}

}  // namespace corvela
