/*
 * Turns the command line into server_options, or into an error message, a help request or a
 * version request. parse_command_line reads the arguments once from left to right, checking each
 * value as it comes, and stops at the first problem. Rules that involve several options are
 * checked after the loop, so the options may come in any order. The Redis address has its own
 * parser, parse_redis_url, and numbers in both parsers go through parse_unsigned, which bounds
 * them before they are narrowed.
 */
#include "config/server_options.hpp"

#include "corvela_version.hpp"

#include <charconv>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace corvela {

namespace {

// Accepts decimal digits only, through to the end: "80a", "-1", "+5" and values too big for 64
// bits all fail. out may already have been written when the result is false, as with a number over
// max, so use it only after true.
bool parse_unsigned(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty()) return false;
    auto const* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && out <= max;
}

// scheme://host[:port], nothing after: the form browsers send in Origin.
bool valid_origin(std::string_view text) {
    auto const separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) return false;
    std::string_view const authority = text.substr(separator + 3);
    return !authority.empty() && authority.find_first_of("/?# ") == std::string_view::npos;
}

}  // namespace

// A new option needs its line here, its branch in parse_command_line and its place in the short
// usage of the unknown argument message.
std::string_view usage_text() {
    return "usage : corvela-server --port N --static DOSSIER --data DOSSIER [--exit-with-parent]\n"
           "                       [--bind ADRESSE] [--media-limit-mb N] [--threads N]\n"
           "                       [--allow-origin ORIGINE]… [--allow-host NOM]…\n"
           "                       [--connections-per-address N] [--descriptor-budget N]\n"
           "                       [--hosted [--rooms-per-hour N] [--room-media-limit-mb N]\n"
           "                                 [--redis redis://HÔTE:PORT[/BASE]]]\n"
           "                       [--tls-cert FICHIER --tls-key FICHIER]\n"
           "\n"
           "  --port N                     le port d'écoute (0 en prend un libre ; l'hôte de bureau passe 8080)\n"
           "  --static DOSSIER             les pages construites (dist/)\n"
           "  --data DOSSIER               le dossier de données ; les médias reçus vont dans DOSSIER/media\n"
           "  --exit-with-parent           s'arrêter quand le processus qui a lancé le serveur s'arrête\n"
           "  --bind ADRESSE               l'adresse d'écoute ; 0.0.0.0 par défaut (le réseau local),\n"
           "                               127.0.0.1 garde le serveur à cet ordinateur\n"
           "  --media-limit-mb N           le plus gros média accepté, en Mo ; 2048 par défaut, 95 avec --hosted\n"
           "  --threads N                  les fils qui se partagent l'envoi ; le nombre de cœurs par défaut, 6 au plus\n"
           "  --allow-origin ORIGINE       une origine de navigateur admise en plus des pages du serveur,\n"
           "                               par exemple http://localhost:5173 ; répétable\n"
           "  --allow-host NOM             un nom de cet ordinateur en plus des siens ; répétable\n"
           "  --connections-per-address N  les connexions simultanées d'une adresse cliente ; 256 par défaut\n"
           "  --descriptor-budget N        compter les connexions sur N descripteurs, sous la limite du processus\n"
           "  --hosted                     servir des espaces à liens avec clés au lieu du spectacle local\n"
           "  --rooms-per-hour N           les espaces qu'une adresse peut créer en une heure ; 10 par défaut\n"
           "  --room-media-limit-mb N      tous les médias d'un espace ensemble, en Mo ; 500 par défaut\n"
           "  --redis redis://HÔTE:PORT[/BASE]\n"
           "                               partager les espaces, leur relais et leurs limites avec d'autres\n"
           "                               instances par ce Redis ; sans lui, les espaces sont dans SQLite\n"
           "  --tls-cert FICHIER, --tls-key FICHIER\n"
           "                               les deux ou aucun : parler HTTPS et WSS avec cette chaîne de\n"
           "                               certificats et cette clé privée (PEM)\n"
           "  --version                    la version de Corvela\n"
           "  -h, --help                   cette aide\n";
}

// CORVELA_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
std::string_view version_line() { return "corvela-server " CORVELA_VERSION "\n"; }

std::optional<redis_endpoint> parse_redis_url(std::string_view text) {
    std::string_view const scheme = "redis://";
    if (!text.starts_with(scheme)) return std::nullopt;
    text.remove_prefix(scheme.size());
    redis_endpoint endpoint;
    auto const slash = text.find('/');
    // Without a slash, the count is npos and the authority is all that remains.
    std::string_view authority = text.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::uint64_t db = 0;
        if (!parse_unsigned(text.substr(slash + 1), 9999, db)) return std::nullopt;
        endpoint.db = static_cast<unsigned>(db);
    }
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 address contains colons itself, so brackets mark where it ends: "[::1]:6380" gives
    // host "::1" and port "6380". After the closing bracket only a colon and a port may follow.
    if (authority.starts_with('[')) {
        auto const close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view const after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return std::nullopt;
            port = after.substr(1);
        }
    } else if (auto const colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // No user or password part: this Redis is reached on a private network.
    if (host.empty() || host.find_first_of("@/?# ") != std::string_view::npos) return std::nullopt;
    // Refuses an IPv6 address without brackets, whose last group would pass for a port: "::1" was
    // split above into host ":" and port "1".
    if (!authority.starts_with('[') && host.find(':') != std::string_view::npos) return std::nullopt;
    // The test on the final colon catches "cache:", where the port is empty although one was
    // announced; parse_unsigned then refuses it. Without any colon the default port stays.
    if (!port.empty() || authority.ends_with(':')) {
        std::uint64_t number = 0;
        if (!parse_unsigned(port, 65535, number) || number == 0) return std::nullopt;
        endpoint.port = static_cast<std::uint16_t>(number);
    }
    endpoint.host = std::string(host);
    return endpoint;
}

// The first error ends the parsing, and so does --help or --version: both work without the
// required folders, but an invalid argument placed before them is still reported instead. When an
// option that holds a single value is repeated, the last one wins.
std::variant<server_options, command_line_error, help_requested, version_requested> parse_command_line(
    int argc, char const* const* argv) {
    server_options options;
    bool has_static = false;
    bool has_data = false;
    // Records that the limit was given, because the value alone cannot show whether it was chosen
    // or is the default.
    bool has_media_limit = false;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the following argument as the option's value and moves i past it, so the loop does
        // not read it again as an option. It returns false at the end of the line. The argument is
        // taken as it stands, even if it starts with dashes.
        auto value = [&](std::string_view& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            return help_requested{};
        } else if (arg == "--version") {
            return version_requested{};
        } else if (arg == "--exit-with-parent") {
            options.exit_with_parent = true;
        } else if (arg == "--port") {
            std::uint64_t port = 0;
            // The order of the conditions matters here and in the branches like it: value fills v
            // before parse_unsigned reads it. Unlike the other counts, 0 is allowed, to ask for a
            // free port.
            if (!value(v) || !parse_unsigned(v, 65535, port))
                return command_line_error{"--port attend un numéro de port entre 0 et 65535"};
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--static") {
            if (!value(v) || v.empty()) return command_line_error{"--static attend un dossier"};
            options.static_dir = std::filesystem::path(std::string(v));
            has_static = true;
        } else if (arg == "--data") {
            if (!value(v) || v.empty()) return command_line_error{"--data attend un dossier"};
            options.data_dir = std::filesystem::path(std::string(v));
            has_data = true;
        } else if (arg == "--bind") {
            if (!value(v)) return command_line_error{"--bind attend une adresse IP"};
            boost::system::error_code ec;
            // Parsed only to validate it; the text itself is kept. A host name such as "localhost"
            // is refused, since no lookup is done.
            boost::asio::ip::make_address(std::string(v), ec);
            if (ec) return command_line_error{"--bind attend une adresse IP, reçu « " + std::string(v) + " »"};
            options.bind_address = std::string(v);
        } else if (arg == "--threads") {
            std::uint64_t threads = 0;
            // The ceiling keeps the number within the unsigned it is cast to, and 0 is refused
            // rather than read as a request for the default.
            if (!value(v) || !parse_unsigned(v, 64, threads) || threads == 0)
                return command_line_error{"--threads attend un nombre entre 1 et 64"};
            options.threads = static_cast<unsigned>(threads);
        } else if (arg == "--media-limit-mb") {
            std::uint64_t mb = 0;
            // The ceiling of 1024 * 1024 also keeps the conversion to bytes below from
            // overflowing: the largest result is 2^40.
            if (!value(v) || !parse_unsigned(v, 1024 * 1024, mb) || mb == 0)
                return command_line_error{"--media-limit-mb attend un nombre de Mo (au moins 1)"};
            options.media_limit_bytes = mb * 1024 * 1024;
            has_media_limit = true;
        } else if (arg == "--hosted") {
            options.hosted = true;
        } else if (arg == "--redis") {
            if (!value(v)) return command_line_error{"--redis attend une adresse redis://HÔTE:PORT[/BASE]"};
            // The parsed endpoint goes straight into the optional, so an empty one here means the
            // address was malformed and the message quotes it.
            options.redis = parse_redis_url(v);
            if (!options.redis)
                return command_line_error{"--redis attend une adresse redis://HÔTE:PORT[/BASE], reçu « " +
                                          std::string(v) + " »"};
        } else if (arg == "--room-media-limit-mb") {
            std::uint64_t mb = 0;
            if (!value(v) || !parse_unsigned(v, 1024 * 1024, mb) || mb == 0)
                return command_line_error{"--room-media-limit-mb attend un nombre de Mo (au moins 1)"};
            options.room_media_limit_bytes = mb * 1024 * 1024;
        } else if (arg == "--rooms-per-hour") {
            std::uint64_t count = 0;
            if (!value(v) || !parse_unsigned(v, 1'000'000, count) || count == 0)
                return command_line_error{"--rooms-per-hour attend un nombre d'espaces (au moins 1)"};
            options.rooms_per_hour = static_cast<std::size_t>(count);
        } else if (arg == "--allow-origin") {
            if (!value(v) || !valid_origin(v))
                return command_line_error{"--allow-origin attend une origine comme http://localhost:5173"};
            // Repeated options add up here, as they do for --allow-host, instead of replacing the
            // earlier value.
            options.allowed_origins.emplace_back(v);
        } else if (arg == "--allow-host") {
            // A name or address as Host writes it without its port: IPv6 in brackets.
            auto const bare = [](std::string_view name) {
                // Brackets exempt a name from the colon test, so "[::1]" passes while
                // "regie.local:8080" is refused for its port.
                bool const bracketed = name.size() > 2 && name.starts_with('[') && name.ends_with(']');
                return !name.empty() && (bracketed || name.find_first_of(":/ ") == std::string_view::npos);
            };
            if (!value(v) || !bare(v))
                return command_line_error{"--allow-host attend un nom d'hôte sans port, comme regie.local"};
            options.allowed_hosts.emplace_back(v);
        } else if (arg == "--tls-cert" || arg == "--tls-key") {
            // Both options share this branch, and arg selects the message and the field. Only the
            // path is recorded; whether the file exists or holds valid PEM is not checked here.
            if (!value(v) || v.empty()) return command_line_error{std::string(arg) + " attend un fichier PEM"};
            (arg == "--tls-cert" ? options.tls_certificate : options.tls_key) = std::filesystem::path(std::string(v));
        } else if (arg == "--connections-per-address") {
            std::uint64_t count = 0;
            if (!value(v) || !parse_unsigned(v, 1'000'000, count) || count == 0)
                return command_line_error{"--connections-per-address attend un nombre de connexions (au moins 1)"};
            options.connections_per_address = static_cast<std::size_t>(count);
        } else if (arg == "--descriptor-budget") {
            std::uint64_t count = 0;
            // The ceiling fits even a 32-bit std::size_t, so the cast below does not change the
            // number.
            if (!value(v) || !parse_unsigned(v, 1'000'000'000, count) || count == 0)
                return command_line_error{"--descriptor-budget attend un nombre de descripteurs (au moins 1)"};
            options.descriptor_budget = static_cast<std::size_t>(count);
        } else {
            // Values must be separate arguments, so "--port=8080" ends up here, as does any stray
            // word.
            return command_line_error{"argument inconnu « " + std::string(arg) +
                                      " » (usage : corvela-server --port N --static DOSSIER --data DOSSIER"
                                      " [--exit-with-parent] [--bind ADRESSE] [--media-limit-mb N] [--threads N]"
                                      " [--connections-per-address N] [--descriptor-budget N] [--hosted] [--rooms-per-hour N]"
                                      " [--room-media-limit-mb N] [--redis redis://HÔTE:PORT[/BASE]]"
                                      " [--tls-cert FICHIER --tls-key FICHIER]"
                                      " [--allow-origin ORIGINE]… [--allow-host NOM]…)"};
        }
    }
    if (!has_static) return command_line_error{"--static DOSSIER est obligatoire"};
    if (!has_data) return command_line_error{"--data DOSSIER est obligatoire"};
    // Checked after the loop because --redis may come before --hosted.
    if (options.redis && !options.hosted) return command_line_error{"--redis ne sert qu'avec --hosted"};
    // True when exactly one of the two paths is set; both or neither is accepted.
    if (options.tls_certificate.empty() != options.tls_key.empty())
        return command_line_error{"--tls-cert et --tls-key vont ensemble : donnez le certificat et sa clé privée"};
    // Applied last so that an explicit limit wins wherever it stands: "--media-limit-mb 200
    // --hosted" keeps 200 MiB, in either order.
    if (options.hosted && !has_media_limit) options.media_limit_bytes = hosted_media_limit_bytes;
    return options;
}

}  // namespace corvela
