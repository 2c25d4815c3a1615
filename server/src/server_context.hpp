#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "net.hpp"
#include "relay_hub.hpp"
#include "server_options.hpp"

namespace corvela {

// What every session shares; it outlives the io_context and so every session.
struct server_context {
    server_options options;
    relay_hub hub;
    std::filesystem::path static_root;  // canonical when it exists
    std::filesystem::path media_dir;    // canonical, created at start
    std::uint16_t port = 0;             // the port actually bound
    // One strand per shard of pages; every connection runs on one of them.
    std::vector<net::any_io_executor> shards;
    std::atomic<std::uint64_t> pages_dropped{0};  // pages closed for not reading (queue over its limit)
};

// Logs an asynchronous failure on stderr unless it is an ordinary end of connection.
void fail(boost::system::error_code ec, char const* what);

}  // namespace corvela
