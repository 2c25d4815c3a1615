#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace corvela {

// How many rooms each client (by client_key) created within the last hour, for one instance.
class creation_limiter {
public:
    creation_limiter(std::size_t per_hour, std::function<std::int64_t()> now)
        : per_hour_(per_hour), now_(std::move(now)) {}
    // Counts one creation and says whether it is allowed.
    bool allow(boost::asio::ip::address const& client);

private:
    std::size_t per_hour_;
    std::function<std::int64_t()> now_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<std::int64_t>> created_;
};

}  // namespace corvela
