#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "net/fail.hpp"
#include "net/net.hpp"
#include "http/origin_policy.hpp"
#include "live/relay_hub.hpp"
#include "rooms/room_routes.hpp"
#include "config/server_options.hpp"

namespace corvela {

// What every session shares; it outlives the io_context and so every session. The hub
// owns the strands that the connections run on.
struct server_context {
    server_options options;
    relay_hub hub;
    std::filesystem::path static_root;  // canonical when it exists
    std::filesystem::path media_dir;    // canonical, created at start
    std::filesystem::path backups_dir;   // the data folder's backups/, made at the first copy
    std::filesystem::path download_dir;  // the data folder's download/: not made, read at each request
    std::uint16_t port = 0;             // the port actually bound
    origin_rules_source origins{};      // who may send requests, from the options and this machine
    std::unique_ptr<hosted_rooms> hosted{};  // with --hosted only
    std::shared_ptr<ssl::context> tls{};     // with --tls-cert: every connection speaks TLS with it
};

}  // namespace corvela
