/*
 * Settles what an HTTP request gets as an answer, from its head alone or once its body is in.
 * refuse_head, https_redirect and choose_upload_target need only the head, and the error answers
 * they build do not keep the connection alive. route_request needs the whole request: it answers
 * OPTIONS first, hands hosted API calls to the rooms, and looks the rest up in the route table to
 * pick a handler. No state is kept between calls; folders, limits and the hosted rooms come in
 * through the context or places argument.
 */
#include "sessions/request_router.hpp"

#include "backups/backup_store.hpp"
#include "http/download_page.hpp"

#include "http/ascii_case.hpp"
#include "http/route_table.hpp"
#include "media/media_files.hpp"
#include "http/static_files.hpp"

namespace corvela {

namespace http = boost::beast::http;

namespace {

template <class Fields>
void add_preflight_headers(Fields& fields, std::string_view requested_headers) {
    add_cors_headers(fields);
    fields.set(http::field::access_control_allow_methods, "GET, HEAD, POST, OPTIONS");
    // A browser that lists the headers it wants to send gets that same list back; the fixed one
    // serves only when it names none.
    fields.set(http::field::access_control_allow_headers,
               requested_headers.empty() ? std::string_view("content-type, range, authorization") : requested_headers);
    // In seconds: a browser may reuse this answer for ten minutes before asking again.
    fields.set(http::field::access_control_max_age, "600");
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of a \uXXXX escape starting at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
    // The length test comes first, so the reads after it stay in range even when `at` is past the
    // end, as it can be when looking for a low half.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!is_hex(text[i])) return std::nullopt;
        // is_hex has passed, so anything above '9' is a letter, and | 0x20 makes it lower case.
        // "D83D" goes 13, 216, 3459, 55357, which is 0xD83D.
        unit = unit * 16 + static_cast<unsigned>(text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
    }
    return unit;
}

}  // namespace

bool has_lone_surrogate_escape(std::string_view json) {
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\') continue;
        auto const unit = escape_at(json, i);
        if (!unit) {
            ++i;  // another escape: its second character may be a backslash, not a new escape
            continue;
        }
        // The low half of a good pair never gets here, since the scan jumps over it together with
        // its high half.
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) return true;  // a low half with no high one before
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            auto const low = escape_at(json, i + 6);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return true;
            i += 6;  // the pair's low half
        }
        // Five here and one from the loop step over the six characters of the escape.
        i += 5;
    }
    return false;
}

std::optional<string_response> refuse_head(http::request_header<> const& head) {
    auto refuse = [&](std::string_view message) {
        return error_response(http::status::bad_request, message, head.version(), false);
    };
    // Counts header lines, because the lookup below gives only the first one's value: a second
    // line would otherwise go unnoticed.
    auto const encodings = head.count(http::field::transfer_encoding);
    if (encodings > 0) {
        std::string_view value = head[http::field::transfer_encoding];
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // The whole value must match, so "Chunked" passes in any case but "gzip, chunked" is
        // refused.
        if (encodings > 1 || !equals_ignoring_case(value, "chunked"))
            return refuse("Transfer-Encoding non pris en charge : seul « chunked » est accepté.");
        if (head.count(http::field::content_length) > 0)
            return refuse("Content-Length et Transfer-Encoding ne vont pas ensemble.");
    }
    // Beast writes HTTP/1.1 as 11 and HTTP/1.0 as 10, so a 1.0 request may come without a Host.
    if (head.version() >= 11 && head.count(http::field::host) != 1)
        return refuse("Une requête HTTP/1.1 doit avoir un en-tête Host, un seul.");
    return std::nullopt;
}

string_response https_redirect(http::request_header<> const& head) {
    std::string_view const host = head[http::field::host];
    if (host.empty())
        return error_response(http::status::bad_request, "Ce serveur parle HTTPS : ouvrez son adresse en https://.",
                              head.version(), false);
    // An absolute-form target names its own host: only the Host header is trusted.
    std::string_view target = head.target();
    // This also covers the "*" of an OPTIONS request, which is no path either.
    if (!target.starts_with('/')) target = "/";
    std::string location = "https://" + std::string(host) + std::string(target);
    auto response = error_response(http::status::temporary_redirect, "Ce serveur parle HTTPS : " + location,
                                   head.version(), false);
    // A 307 makes the client repeat the same method and body at this address, so a POST stays a
    // POST.
    response.set(http::field::location, location);
    return response;
}

// Takes the header part out of whichever response type the variant holds and lets the body go; the
// response passed in is used up.
http_response without_body(http_response&& response) {
    // Every answer has its Content-Length set already (prepare_payload, or the HEAD of a
    // file), so the header alone says what the GET would send.
    return std::visit([](auto& message) -> http_response { return header_response{std::move(message.base())}; },
                      response);
}

upload_choice choose_upload_target(http::request_header<> const& head, local_upload_places const& places) {
    std::string_view const target = head.target();
    // Without a '?' find returns npos and substr keeps the whole target. "/api/media?x=1" gives
    // "/api/media", and the comparisons below are exact, so "/api/media/" is unknown.
    std::string_view const path = target.substr(0, target.find('?'));
    if (path == "/api/media") return upload_target{places.media_dir, places.media_limit, "/media/"};
    if (path == "/api/backups") {
        if (!places.trusted_sender)
            return upload_refusal{error_response(http::status::forbidden,
                                                 "Seule la régie de ce serveur peut y enregistrer une sauvegarde.",
                                                 head.version(), false),
                                  true};
        return upload_target{places.backups_dir, places.backup_limit, "", {}, upload_kind::backup};
    }
    return upload_refusal{error_response(http::status::not_found, "Adresse inconnue.", head.version(), false), true};
}

// The order of the steps matters: OPTIONS is answered before any routing, and the surrogate check
// runs before the hosted branch so that it covers both modes.
std::optional<http_response> route_request(string_request const& request, route_context const& context) {
    std::string_view const target = request.target();
    std::string_view const path = target.substr(0, target.find('?'));
    http::verb const method = request.method();
    // The slash keeps a page such as "/apiary" from counting as part of the API.
    bool const is_api = path == "/api" || path.starts_with("/api/");
    bool const is_media = path.starts_with("/media/");
    // The body has been read by now, so an error can leave the connection open if the request
    // asked for that.
    auto error = [&](http::status status, std::string_view message) {
        return error_response(status, message, request.version(), request.keep_alive());
    };

    if (method == http::verb::options) {
        header_response response{http::status::no_content, request.version()};
        response.set(http::field::server, "corvela-server");
        // Other paths still get a 204 with Allow, but no permission for cross-origin calls.
        if (is_api || is_media) add_preflight_headers(response, request[http::field::access_control_request_headers]);
        response.set(http::field::allow, is_api ? "GET, HEAD, POST, OPTIONS" : "GET, HEAD, OPTIONS");
        response.keep_alive(request.keep_alive());
        return response;
    }
    if (is_api && has_lone_surrogate_escape(request.body()))
        return error(http::status::bad_request,
                     "Corps JSON invalide : un caractère \\uD800-\\uDFFF isolé (une moitié de paire UTF-16) "
                     "n'est pas un texte valide.");
    // Nothing of the local show is reachable in hosted mode: every /api/ call is a room's.
    if (context.hosted && is_api) {
        context.hosted->handle(request, path, context.client, context.answer_later);
        // An empty result tells the caller to send nothing itself; returning a response here as
        // well would answer the request twice.
        return std::nullopt;
    }

    auto const match = match_route(context.hosted ? route_side::hosted : route_side::local, path, method);
    route const& row = *match->row;
    // Checked before the switch, so a handler only sees methods its row takes.
    if (!takes_method(row, method)) return method_refusal(row, request.version(), request.keep_alive());
    switch (row.handler) {
        case route_handler::websocket_only:
            return error(http::status::upgrade_required, "Cette adresse attend une connexion WebSocket.");
        case route_handler::api_info:
        case route_handler::api_state:
        case route_handler::api_live:
        case route_handler::open_command: return handle_api(request, path, context.api);
        case route_handler::media_file: return serve_media_file(request, match->rest, context.media_dir);
        case route_handler::page: return serve_static_file(request, path, context.static_root);
        case route_handler::download_page: return serve_download_page(request, context.download_dir);
        case route_handler::download_file: return serve_download_file(request, match->rest, context.download_dir);
        case route_handler::backup_list: return backup_list_response(request, context.backups_dir);
        case route_handler::backup_file: return serve_backup_file(request, match->rest, context.backups_dir);
        // This row and the next use context.hosted without a null test, so they must only be
        // matched in hosted mode.
        case route_handler::room_media_file: return context.hosted->serve_media(request, match->rest);
        case route_handler::room_page: return context.hosted->serve_page(request, path, context.static_root);
        default:
            // The upload's body is streamed: a request read whole here used another method.
            return error(http::status::method_not_allowed, "Méthode non autorisée : utilisez POST.");
    }
}

}  // namespace corvela
