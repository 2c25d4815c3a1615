#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>

#include "config/server_options.hpp"

namespace corvela {

// Which requests this server takes from whom. Anything on the machine's network may
// talk to the server without a browser (control surfaces, curl): the open API promises
// it. But a page from anywhere may also make the visitor's browser send requests, and a
// DNS name that resolves to this machine lets such a page read the answers; so:
// - `Host` must name this machine: requests that arrive under another name are refused
//   everywhere, pages included;
// - a request with an `Origin` (a browser's) that acts or reads the live link (/ws,
//   /api/, /media/) must come from the server's own pages, the desktop host's windows or
//   an origin given on the command line; CORS answers name that origin, never "*".
// The decision is a function of the request and these rules alone, so that a hosted
// service can apply it with each room's origin.

// The origin of the desktop host's windows: its page scheme (host/shell/app_scheme.cpp)
// serves the pages at corvela://localhost/, and they reach the server at 127.0.0.1:8080.
inline constexpr std::string_view host_page_origin = "corvela://localhost";

struct origin_rules {
    // The names and addresses this machine is reached by, as a Host header writes them
    // (IPv6 in brackets), lower case; with the names given by --allow-host.
    std::vector<std::string> host_names;
    // The port the server is reached on: its own pages' origins are http://NAME:PORT.
    std::uint16_t port = 0;
    // Browser origins besides its own pages: the desktop host's and --allow-origin's.
    std::vector<std::string> origins;
    // Hosted: the rooms' pages are served under the service's own name, often behind a
    // proxy that speaks HTTPS on another port; a page whose origin is http(s):// and the
    // very Host of its request is one of ours.
    bool same_host_origins = false;
    // The server speaks TLS itself: its own pages are https://NAME:PORT, never http://.
    bool tls = false;
};

struct origin_request {
    std::string_view target;                // as requested, query included
    std::string_view host;                  // the Host header; empty when absent (HTTP/1.0)
    std::optional<std::string_view> origin;  // the Origin header, when sent
};

struct origin_decision {
    bool allowed = true;
    // When refused: 421 for a Host that is not this machine, 403 for a foreign origin.
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string message;  // when refused, French
    // The origin to name in Access-Control-Allow-Origin; empty for none.
    std::string cors_origin;
    // The answer depends on Origin (the API, media and /ws): caches must keep them apart.
    bool vary_origin = false;
};

origin_decision check_origin(origin_request const& request, origin_rules const& rules);

// What the decision reads of a request head; it points into `request`.
template <class Fields>
origin_request origin_request_of(boost::beast::http::request_header<Fields> const& request) {
    namespace http = boost::beast::http;
    std::optional<std::string_view> origin;
    if (auto const found = request.find(http::field::origin); found != request.end()) origin = found->value();
    return {request.target(), request[http::field::host], origin};
}

// The rules for this process: this machine's names (loopback, host name, the current
// addresses of its interfaces) and the options' names and origins. Interfaces change
// (a new DHCP lease, Wi-Fi joined after start), so the names are looked up again after a
// few seconds rather than once; between lookups every request shares one copy.
class origin_rules_source {
public:
    // `options` and `port` are the same on every call.
    std::shared_ptr<origin_rules const> rules(server_options const& options, std::uint16_t port);

private:
    std::mutex mutex_;
    std::shared_ptr<origin_rules const> rules_;
    std::chrono::steady_clock::time_point made_at_;
};

}  // namespace corvela
