#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

#include "http/client_key.hpp"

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
//
// A page says what it is only in its hello, after the upgrade. So when the pages' share
// is full, an upgrade may still come in on probation, up to `probation` pages taken from
// the request reserve. At its hello a page on probation moves into the pages' share if
// there is room; if not, an output or a remote is refused, while a control page takes
// the place of the newest output or remote, which is closed. A control page is never
// closed to make room, and stays on probation when only control pages are left.
//
// A connection that waits for a request head (or, over TLS, for its handshake and its
// first request) costs the server nothing but its descriptor. When the budget is full,
// the one that has waited longest is closed to make room for the newcomer, so that
// sockets that send nothing cannot keep the API and the control room out.
//
// Addresses are counted by client_key: an IPv6 client by its /64.
class connection_limits : public std::enable_shared_from_this<connection_limits> {
public:
    struct settings {
        std::size_t descriptor_limit;
        std::size_t own_descriptors;
        std::size_t request_reserve;
        std::size_t per_address;
        std::size_t probation = 0;
    };
    explicit connection_limits(settings limits) : limits_(limits) {}

    // The place of a new connection from `address`, given back when the slot goes; null
    // when the connection must be closed at once. With the budget full, the connection that
    // has waited longest for a request takes the fall instead (its close is called here,
    // outside the lock).
    std::shared_ptr<connection_slot> admit(boost::asio::ip::address const& address);

    std::size_t descriptors_in_use() const;
    std::size_t pages_on_probation() const;

private:
    friend class connection_slot;
    // `closed`: made room for another while it waited; its descriptors went to that one.
    enum class place { request, page, probation, closed };
    bool become_page(connection_slot& slot);
    std::function<void()> announce(connection_slot& slot, bool control, std::function<void()> close, bool& stays);
    void release(connection_slot& slot);
    bool await_request(connection_slot& slot, std::function<void()> close);
    void request_came(connection_slot& slot);
    void stop_waiting(connection_slot& slot);  // expects the lock held
    std::size_t pages_share(bool local) const;  // expects the lock held

    settings limits_;
    mutable std::mutex mutex_;
    std::size_t descriptors_ = 0;
    std::size_t on_probation_ = 0;
    std::unordered_map<std::string, std::size_t> per_address_;  // by client_key
    std::list<connection_slot*> closable_;  // outputs and remotes in the pages' share, oldest first
    std::list<connection_slot*> waiting_;   // connections waiting for a request, longest first
};

// One connection's place in the counts; whichever session holds the socket holds it.
class connection_slot {
public:
    connection_slot(std::shared_ptr<connection_limits> limits, boost::asio::ip::address address, std::string key)
        : limits_(std::move(limits)), address_(std::move(address)), key_(std::move(key)) {}
    ~connection_slot() { limits_->release(*this); }
    connection_slot(connection_slot const&) = delete;
    connection_slot& operator=(connection_slot const&) = delete;

    // Whether the connection may become a page now (it then counts one descriptor), in
    // the pages' share or on probation; false when both are full.
    bool become_page();

    // At the page's hello: whether it may stay. `close` ends this page from any thread,
    // should a control page need its place later; the close of the page that gives its
    // place to this one, if any, is called here, outside the lock.
    bool announce(bool control, std::function<void()> close);

    // The connection waits for a request head (or a TLS handshake): it may be closed,
    // through `close` from any thread, to make room when the budget is full. Called again
    // it only replaces `close`. False when it was closed for another already.
    bool await_request(std::function<void()> close) { return limits_->await_request(*this, std::move(close)); }
    // A request head came: the connection is busy until it waits again.
    void request_came() { limits_->request_came(*this); }

private:
    friend class connection_limits;
    std::shared_ptr<connection_limits> limits_;
    boost::asio::ip::address address_;
    std::string key_;  // what the per-address cap counts it under
    // All below are the limits' to change, under their lock.
    connection_limits::place place_ = connection_limits::place::request;
    bool closable_ = false;
    std::list<connection_slot*>::iterator in_closable_;
    bool waiting_ = false;
    std::list<connection_slot*>::iterator in_waiting_;
    std::function<void()> close_;
};

}  // namespace corvela
