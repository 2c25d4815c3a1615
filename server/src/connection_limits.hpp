#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace corvela {

class connection_slot;

// The connections the server holds, counted against the process's descriptor limit and
// per client address, so that a flood of pages can neither take the last descriptors
// (and with them the API and the control room) nor come all from one machine.
//
// Descriptors are counted, not measured: two for a plain HTTP connection (its socket and
// the file it may be sending), one for a page. Pages stop `request_reserve` short of what
// connections may take, so that requests are still answered when pages have the rest;
// pages from this computer (the desktop host's control room and windows) may take half
// of it, so that the control room still joins when the LAN has filled the rest.
// `own_descriptors` are never handed out (standard streams, the event loop, the listener).
class connection_limits : public std::enable_shared_from_this<connection_limits> {
public:
    struct settings {
        std::size_t descriptor_limit;
        std::size_t own_descriptors;
        std::size_t request_reserve;
        std::size_t per_address;
    };
    explicit connection_limits(settings limits) : limits_(limits) {}

    // The place of a new connection from `address`, given back when the slot goes; null
    // when the connection must be closed at once.
    std::shared_ptr<connection_slot> admit(boost::asio::ip::address const& address);

    std::size_t descriptors_in_use() const;

private:
    friend class connection_slot;
    bool become_page(bool local);
    void release(boost::asio::ip::address const& address, bool page);

    settings limits_;
    mutable std::mutex mutex_;
    std::size_t descriptors_ = 0;
    std::unordered_map<boost::asio::ip::address, std::size_t> per_address_;
};

// One connection's place in the counts; whichever session holds the socket holds it.
class connection_slot {
public:
    connection_slot(std::shared_ptr<connection_limits> limits, boost::asio::ip::address address)
        : limits_(std::move(limits)), address_(std::move(address)) {}
    ~connection_slot() { limits_->release(address_, page_); }
    connection_slot(connection_slot const&) = delete;
    connection_slot& operator=(connection_slot const&) = delete;

    // Whether the connection may become a page now (it then counts one descriptor);
    // false when pages would eat into the reserve kept for requests.
    bool become_page();

private:
    std::shared_ptr<connection_limits> limits_;
    boost::asio::ip::address address_;
    bool page_ = false;
};

}  // namespace corvela
