#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace corvela {

// The per-file limit of the hosted service when --media-limit-mb is not given.
inline constexpr std::uint64_t hosted_media_limit_bytes = 95ull * 1024 * 1024;

// Where the Redis of several hosted instances is: redis://HOST:PORT[/DB].
struct redis_endpoint {
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    std::uint16_t port = 6379;
    unsigned db = 0;
};

// Every tunable of the server in one place; the command line fills the first block.
struct server_options {
    // The host always passes 8080: pages in its windows reach http://127.0.0.1:8080.
    std::uint16_t port = 8080;
    // All interfaces, so that phones and other computers on the LAN can connect.
    std::string bind_address = "0.0.0.0";
    std::filesystem::path static_dir;
    std::filesystem::path data_dir;
    // Set by the host so that a crashed host never leaves an orphan server on its port.
    bool exit_with_parent = false;
    // Writing one state to a thousand pages is mostly kernel time; a few threads share it.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    // Local videos can be long loops; the hosted service uses 95 MB per file.
    std::uint64_t media_limit_bytes = 2048ull * 1024 * 1024;
    // A library backup: its Bibles are a few MB each zipped, its songs far less; room for
    // dozens of versions and thousands of songs, not for a disk filled by one request.
    std::uint64_t backup_limit_bytes = 256ull * 1024 * 1024;
    // Serve rooms with keyed links (--hosted) instead of the one local show.
    bool hosted = false;
    // A hosted room's media together: its share of the service's disk (--room-media-limit-mb).
    std::uint64_t room_media_limit_bytes = 500ull * 1024 * 1024;
    // Rooms one client address may create per hour (--rooms-per-hour): a church needs
    // one, a script filling the disk with rooms is stopped.
    std::size_t rooms_per_hour = 10;
    // A room nobody has used with a valid key for this long is deleted with its media.
    std::chrono::hours room_expiry{180 * 24};
    // How often the expired rooms are looked for, besides at start.
    std::chrono::hours room_sweep_interval{24};
    // Rooms, their relay and their limits shared with other instances through this Redis
    // (--redis); without it one instance keeps its rooms in SQLite.
    std::optional<redis_endpoint> redis;
    // Browser origins besides our own pages and the host's windows, e.g. a development
    // server of the pages (--allow-origin, repeatable).
    std::vector<std::string> allowed_origins;
    // Names this machine is reached by besides its own (--allow-host, repeatable), e.g. a
    // DNS name of the church's network.
    std::vector<std::string> allowed_hosts;
    // With both (--tls-cert, --tls-key; PEM files, e.g. a certificate authority's full
    // chain and its key), the server speaks HTTPS and WSS itself; without, plain HTTP for
    // the desktop, the LAN or a reverse proxy that speaks HTTPS in front of it.
    std::filesystem::path tls_certificate;
    std::filesystem::path tls_key;
    bool tls() const { return !tls_certificate.empty(); }

    // A live state is a few KB; 1 MiB leaves room for huge items and stops abuse.
    std::size_t websocket_message_limit = 1024 * 1024;
    // A control page's message past the limit above is still read to its end, and thrown
    // away as it comes, so that the control room is told its slide was refused instead of
    // losing its link; past this it is cut (1009) after all, since reading on would only
    // spend bandwidth on something no control room makes.
    std::size_t control_message_cap = 16 * 1024 * 1024;
    // A real show's state is ~4 KB; every page's welcome and every command applied by the
    // server copy it, so a huge one slows the whole link. A bigger one is dropped.
    std::size_t state_limit = 256 * 1024;
    // A command is a type and a few short fields (a stage message is 280 characters);
    // a bigger one is dropped (413 on the open API).
    std::size_t command_limit = 4 * 1024;
    // Commands waiting for a control page that reads slowly; past it the oldest goes, so
    // remotes can delay the control room but never get it disconnected.
    std::size_t command_backlog = 64;
    // Only the newest state is queued and commands are bounded above, so this is a last
    // guard against a page that does not read at all.
    std::size_t websocket_queue_limit = 4 * 1024 * 1024;
    // A socket that never says hello holds a descriptor for nothing.
    std::chrono::seconds hello_timeout{10};
    // Pings keep NAT and Wi-Fi links alive and find dead phones.
    std::chrono::seconds websocket_idle_timeout{60};
    // The upgrade is one small exchange, and so is a TLS handshake; a slow phone gets its
    // time, a silent socket does not.
    std::chrono::seconds websocket_handshake_timeout{30};
    // JSON API bodies are tiny; uploads have their own limit above.
    std::size_t api_body_limit = 64 * 1024;
    // Per read or write step, not per request, so long uploads and videos still work.
    std::chrono::seconds http_step_timeout{30};
    // A browser sends its request, or its TLS hello, as soon as it has connected, and a
    // kept-alive connection costs little to open again: a socket that sends nothing gets
    // this long, not the step timeout, so that a crowd of them cannot hold the descriptors.
    std::chrono::seconds first_byte_timeout{5};
    // Request heads are a few hundred bytes; 16 KiB fits long cookies and stops endless ones.
    std::size_t http_header_limit = 16 * 1024;
    // Reading a refused body away for a moment lets the client see our answer, not a reset.
    std::chrono::seconds linger_timeout{2};
    // Out of descriptors, most likely: accepting again at once would only spin. Each
    // failure in a row doubles the wait, up to the second.
    std::chrono::milliseconds accept_retry_delay{100};
    std::chrono::milliseconds accept_retry_delay_max{1000};
    // What the read buffer holds at most: a whole head, then one read step of a body. A
    // chunk line, its extensions and a trailer must fit too, so none can grow without end.
    std::size_t http_read_step = 64 * 1024;
    // An upload's body is read and written to its file this much at a time: small steps
    // cost a read, a write and a wake-up each and held a LAN upload to ~20 MB/s. Held
    // only while a body comes, a few at once.
    std::size_t upload_read_step = 1024 * 1024;
    // Chunk extensions carry nothing we use; a few hundred bytes is already generous.
    std::size_t chunk_extension_limit = 1024;
    // A body must come at this average rate once its first `body_grace` is over: far below
    // a LAN (a 2 GiB video at 64 KiB/s is nine hours), far above a drip of a byte now and
    // then, which the per-step timeout alone would let hold a descriptor for ever.
    std::uint64_t body_min_bytes_per_second = 64 * 1024;
    std::chrono::seconds body_grace{20};
    // Per client address, loopback included: a machine running a dozen outputs and its
    // browser sources needs a few dozen; one flooding machine cannot take the rest.
    std::size_t connections_per_address = 256;
    // Descriptors never handed to connections: standard streams, the event loop, the
    // listener, timers and the log.
    std::size_t own_descriptors = 32;
    // Pages stop this many descriptors short of the limit, so that the API, the pages'
    // files and uploads are still served when pages have taken the rest.
    std::size_t request_descriptors = 96;
    // Pages let in past the pages' share, out of the reserve above, until their hello says
    // whether they are the control room (connection_limits.hpp).
    std::size_t page_probation = 16;
    // Redis lost: the first retry comes soon, since a restart takes a moment; then each
    // failure doubles the wait up to the maximum, so a restarted Redis is found within 2 s
    // and a dead one is not hammered.
    std::chrono::milliseconds redis_retry_delay{100};
    std::chrono::milliseconds redis_retry_delay_max{2000};
    // A connect that hangs (a firewall dropping packets) is given up after this.
    std::chrono::milliseconds redis_connect_timeout{3000};
    // Each connection pings this often; one that has read nothing for the reply timeout
    // is taken for lost, so that a Redis that hangs is seen like one that died.
    std::chrono::milliseconds redis_ping_interval{1000};
    std::chrono::milliseconds redis_reply_timeout{3000};
    // Commands queued for a Redis that stopped reading would pile up until the reply
    // timeout; past this many bytes calls fail at once, as when it is unreachable. A busy
    // instance queues a few states and calls at a time, far below.
    std::size_t redis_queue_limit = 16 * 1024 * 1024;
    // How long the start waits for Redis before listening anyway: a server started with
    // its Redis up answers its first request from it.
    std::chrono::milliseconds redis_start_wait{3000};
    // Each instance says it is alive this often; one not heard of for `instance_lost_after`
    // is taken for dead (killed, cut off), and its pages stop counting in the rooms.
    std::chrono::milliseconds instance_heartbeat{1000};
    std::chrono::milliseconds instance_lost_after{5000};
    // Counts connections against this many descriptors when below the process's limit
    // (--descriptor-budget): the limits can be tried without running out for real.
    std::size_t descriptor_budget = 0;
};

// How long a body of `received` bytes may have taken so far (see body_min_bytes_per_second).
inline std::chrono::milliseconds body_time_allowed(std::uint64_t received, server_options const& options) {
    return options.body_grace +
           std::chrono::milliseconds(received / std::max<std::uint64_t>(options.body_min_bytes_per_second / 1000, 1));
}

struct command_line_error {
    std::string message;
};

// -h or --help: the usage goes to standard output instead of a start.
struct help_requested {};

// --version: version_line() goes to standard output instead of a start.
struct version_requested {};

// "corvela-server <version>\n", the version of the whole product.
std::string_view version_line();

// The command line and what each option does, in French, for --help.
std::string_view usage_text();

// redis://HOST:PORT[/DB]; none when the text is not of that form.
std::optional<redis_endpoint> parse_redis_url(std::string_view text);

// Parses argv into options; the error text is one French line for stderr.
std::variant<server_options, command_line_error, help_requested, version_requested> parse_command_line(
    int argc, char const* const* argv);

}  // namespace corvela
