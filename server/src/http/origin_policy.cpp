/*
 * Decides whether a request may be answered, first by its Host, then, on the paths that act or
 * read live data, by its Origin. Names are compared as exact lower-case strings, so the parser and
 * the builder of the rules must write them alike. The rules are rebuilt at most every few seconds
 * and shared as an immutable copy.
 */
#include "http/origin_policy.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>

#include "http/network_addresses.hpp"

namespace corvela {

namespace http = boost::beast::http;

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return result;
}

struct authority {
    std::string name;  // lower case, IPv6 in brackets, no final dot
    std::optional<std::uint16_t> port;
};

// "name", "name:port", "[v6]" or "[v6]:port"; nothing for anything else.
std::optional<authority> parse_authority(std::string_view text) {
    authority result;
    std::string_view rest;
    if (text.starts_with('[')) {
        auto const close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets stay in the name, so it can equal the "[::1]" entry of the host names.
        result.name = lower(text.substr(0, close + 1));
        rest = text.substr(close + 1);
    } else {
        // An IPv6 address without brackets, such as "::1", gives an empty name here and is refused
        // below.
        auto const colon = text.find(':');
        result.name = lower(text.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
        // "localhost." is the same name, fully qualified.
        if (result.name.ends_with('.')) result.name.pop_back();
    }
    if (result.name.empty() || result.name.find_first_of("/?#@ \t") != std::string::npos) return std::nullopt;
    if (!rest.empty()) {
        // Refuses "name:" with no digits, and text after the bracket that is not a port, as in
        // "[::1]x".
        if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
        unsigned value = 0;
        auto const digits = rest.substr(1);
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must be digits: "80a" stops early and fails, and 70000 is above the port
        // range.
        if (ec != std::errc{} || ptr != digits.data() + digits.size() || value > 65535) return std::nullopt;
        result.port = static_cast<std::uint16_t>(value);
    }
    return result;
}

bool names_this_machine(std::string const& name, origin_rules const& rules) {
    return std::find(rules.host_names.begin(), rules.host_names.end(), name) != rules.host_names.end();
}

// One of the server's own pages: http://NAME:PORT (https:// with TLS) with NAME this machine.
bool own_origin(std::string_view origin, origin_rules const& rules) {
    std::string_view const scheme = rules.tls ? "https://" : "http://";
    std::uint16_t const default_port = rules.tls ? 443 : 80;
    // An origin that is the scheme alone is too short to hold a name.
    if (origin.size() <= scheme.size() || lower(origin.substr(0, scheme.size())) != scheme) return false;
    auto const parsed = parse_authority(origin.substr(scheme.size()));
    return parsed && names_this_machine(parsed->name, rules) && parsed->port.value_or(default_port) == rules.port;
}

// The paths where a browser request acts on the show or reads it.
bool acts(std::string_view target) {
    // The query is cut first, so "/api?x=1" counts as "/api", while "/apiary" does not match.
    std::string_view const path = target.substr(0, target.find('?'));
    return path == "/ws" || path.starts_with("/ws/") || path == "/api" || path.starts_with("/api/") ||
           path.starts_with("/media/");
}

// An origin that names the request's own Host (which was already found to be this
// machine), over HTTP or HTTPS.
bool same_host_origin(std::string_view origin, std::string_view host) {
    std::string const lowered = lower(origin);
    for (std::string_view scheme : {"http://", "https://"})
        if (lowered.starts_with(scheme) && !host.empty() && lowered.substr(scheme.size()) == lower(host)) return true;
    return false;
}

origin_decision refuse(http::status status, std::string message) {
    origin_decision decision;
    decision.allowed = false;
    decision.status = status;
    decision.message = std::move(message);
    return decision;
}

}  // namespace

origin_decision check_origin(origin_request const& request, origin_rules const& rules) {
    // A request without a Host skips this check but still faces the origin check below.
    if (!request.host.empty()) {
        auto const host = parse_authority(request.host);
        if (!host || !names_this_machine(host->name, rules))
            return refuse(http::status::misdirected_request,
                          "Ce serveur ne répond pas sous ce nom d'hôte ; ajoutez-le avec --allow-host.");
    }
    origin_decision decision;
    if (!acts(request.target)) return decision;
    // Set before looking for an Origin, because a cached answer to a request without one must also
    // be kept apart from the others.
    decision.vary_origin = true;
    if (!request.origin) return decision;

    std::string_view const origin = *request.origin;
    // Both sides are lowered here because the listed origins are kept as they were given.
    bool const listed = std::any_of(rules.origins.begin(), rules.origins.end(),
                                    [&](std::string const& allowed) { return lower(allowed) == lower(origin); });
    bool const same_host = rules.same_host_origins && same_host_origin(origin, request.host);
    if (!listed && !same_host && !own_origin(origin, rules))
        return refuse(http::status::forbidden,
                      "Les pages d'une autre origine ne peuvent pas piloter ce serveur ; ajoutez-la avec --allow-origin.");
    // Repeats the origin exactly as sent, since a browser compares it with its own text.
    decision.cors_origin = std::string(origin);
    return decision;
}

namespace {

std::vector<std::string> this_machine_names() {
    std::vector<std::string> names{"localhost", "127.0.0.1", "[::1]"};
    // The zeroed extra byte, left out of the size passed on, keeps the name terminated even if it
    // is cut.
    char host_name[HOST_NAME_MAX + 1] = {};
    if (gethostname(host_name, sizeof host_name - 1) == 0 && host_name[0] != '\0') {
        std::string const name = lower(host_name);
        names.push_back(name);
        // Phones on the LAN find a machine without a DNS entry by its mDNS name.
        if (name.find('.') == std::string::npos) names.push_back(name + ".local");
    }
    for (auto const& address : lan_addresses()) names.push_back(address);
    return names;
}

}  // namespace

std::shared_ptr<origin_rules const> origin_rules_source::rules(server_options const& options, std::uint16_t port) {
    // Looking up the interfaces costs a few system calls: not on every request.
    constexpr auto refresh_after = std::chrono::seconds(5);
    auto const now = std::chrono::steady_clock::now();
    // Held through the rebuild, so simultaneous requests wait for one lookup instead of each doing
    // their own.
    std::lock_guard lock(mutex_);
    if (!rules_ || now - made_at_ >= refresh_after) {
        auto next = std::make_shared<origin_rules>();
        next->host_names = this_machine_names();
        for (auto const& name : options.allowed_hosts) next->host_names.push_back(lower(name));
        next->port = port;
        next->tls = options.tls();
        next->origins = options.allowed_origins;
        next->origins.emplace_back(host_page_origin);
        next->same_host_origins = options.hosted;
        // Replaces the pointer and not the rules themselves: a request that still holds the old
        // copy can finish with it.
        rules_ = std::move(next);
        made_at_ = now;
    }
    return rules_;
}

}  // namespace corvela
