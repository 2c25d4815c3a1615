#include "http_session.hpp"

#include <fstream>
#include <iostream>

#include "byte_range.hpp"
#include "live_state.hpp"
#include "mime_types.hpp"
#include "network_addresses.hpp"
#include "static_path.hpp"
#include "websocket_session.hpp"

namespace corvela {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view immutable_cache = "public, max-age=31536000, immutable";
// index.html, the service worker and every unhashed file: always ask again.
constexpr std::string_view revalidate_cache = "no-cache";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_quiet_end(error_code ec) {
    return ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::operation_aborted ||
           ec == net::error::broken_pipe;
}

template <class Fields>
void add_preflight_headers(Fields& fields, std::string_view requested_headers) {
    add_cors_headers(fields);
    fields.set(http::field::access_control_allow_methods, "GET, HEAD, POST, OPTIONS");
    fields.set(http::field::access_control_allow_headers,
               requested_headers.empty() ? std::string_view("content-type, range, authorization") : requested_headers);
    fields.set(http::field::access_control_max_age, "600");
}

}  // namespace

void fail(error_code ec, char const* what) {
    if (is_quiet_end(ec) || ec == websocket::error::closed) return;
    std::cerr << "corvela-server : " << what << " : " << ec.message() << std::endl;
}

http_session::http_session(tcp::socket&& socket, std::size_t shard, server_context& context)
    : stream_(std::move(socket)), shard_(shard), context_(context) {}

void http_session::run() {
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&http_session::do_read_header, shared_from_this()));
}

void http_session::do_read_header() {
    header_parser_.emplace();
    header_parser_->header_limit(16 * 1024);
    // Beast checks a Content-Length against this limit only while reading the header, so
    // each route checks its own limit itself; chunked bodies are counted as they come.
    header_parser_->body_limit(boost::none);
    body_parser_.reset();
    stream_.expires_after(context_.options.http_step_timeout);
    http::async_read_header(stream_, buffer_, *header_parser_,
                            beast::bind_front_handler(&http_session::on_read_header, shared_from_this()));
}

void http_session::on_read_header(error_code ec, std::size_t) {
    if (ec) {
        if (is_quiet_end(ec)) return do_close();
        return send_error(http::status::bad_request, "Requête HTTP invalide.", true);
    }
    auto const& request = header_parser_->get();
    std::string_view const target = request.target();
    std::string_view const path = target.substr(0, target.find('?'));

    if (websocket::is_upgrade(request)) {
        if (path != "/ws") return send_error(http::status::not_found, "Adresse inconnue.", true);
        auto request_head = header_parser_->release();
        std::make_shared<websocket_session>(stream_.release_socket(), shard_, context_)->run(std::move(request_head));
        return;
    }
    if (request.method() == http::verb::post && path == "/api/media") return start_upload();

    if (auto const length = header_parser_->content_length(); length && *length > context_.options.api_body_limit)
        return send_error(http::status::payload_too_large, "Corps trop long.", true);
    body_parser_.emplace(std::move(*header_parser_));
    header_parser_.reset();
    body_parser_->body_limit(context_.options.api_body_limit);
    http::async_read(stream_, buffer_, *body_parser_,
                     beast::bind_front_handler(&http_session::on_read_body, shared_from_this()));
}

void http_session::on_read_body(error_code ec, std::size_t) {
    if (ec == http::error::body_limit) return send_error(http::status::payload_too_large, "Corps trop long.", true);
    if (ec) {
        if (is_quiet_end(ec)) return do_close();
        return send_error(http::status::bad_request, "Requête HTTP invalide.", true);
    }
    route(body_parser_->get());
}

void http_session::route(string_request const& request) {
    std::string_view const target = request.target();
    std::string_view const path = target.substr(0, target.find('?'));
    http::verb const method = request.method();
    bool const is_api = path == "/api" || starts_with(path, "/api/");
    bool const is_media = starts_with(path, "/media/");

    if (method == http::verb::options) {
        http::response<http::empty_body> response{http::status::no_content, request.version()};
        response.set(http::field::server, "corvela-server");
        if (is_api || is_media) add_preflight_headers(response, request[http::field::access_control_request_headers]);
        response.set(http::field::allow, is_api ? "GET, HEAD, POST, OPTIONS" : "GET, HEAD, OPTIONS");
        response.keep_alive(request.keep_alive());
        return send(std::move(response));
    }
    if (is_api) {
        if (path == "/api/media")
            return send_error(http::status::method_not_allowed, "Méthode non autorisée : utilisez POST.");
        api_context api{context_.hub, context_.port, lan_addresses, now_ms};
        return send(handle_api(request, path, api));
    }
    if (path == "/ws" || starts_with(path, "/ws/"))
        return send_error(http::status::upgrade_required, "Cette adresse attend une connexion WebSocket.");
    if (method != http::verb::get && method != http::verb::head)
        return send_error(http::status::method_not_allowed, "Méthode non autorisée.");
    if (is_media) return serve_media(request, path);
    serve_static(request, path);
}

void http_session::serve_static(string_request const& request, std::string_view path) {
    auto const resolved = resolve_under_root(context_.static_root, path);
    if (resolved.verdict == path_verdict::forbidden) return send_error(http::status::not_found, "Introuvable.");
    if (resolved.verdict == path_verdict::file) {
        // Vite names everything under /assets/ after its content, so it never changes.
        bool const hashed = starts_with(path, "/assets/");
        return serve_file(request, resolved.path, hashed ? immutable_cache : revalidate_cache, false);
    }
    // A page address (/remote, /output/main…): the entry page decides what to show.
    auto const index = resolve_under_root(context_.static_root, "/index.html");
    if (index.verdict != path_verdict::file)
        return send_error(http::status::not_found, "Pages introuvables : le dossier --static n'a pas d'index.html.");
    serve_file(request, index.path, revalidate_cache, false);
}

void http_session::serve_media(string_request const& request, std::string_view path) {
    std::string_view const name = path.substr(std::string_view("/media/").size());
    if (!is_media_name(name)) return send_error(http::status::not_found, "Média introuvable.");
    auto const resolved = resolve_under_root(context_.media_dir, path.substr(std::string_view("/media").size()));
    if (resolved.verdict != path_verdict::file) return send_error(http::status::not_found, "Média introuvable.");
    // Stored names are random and never reused, so a medium never changes under its address.
    serve_file(request, resolved.path, immutable_cache, true);
}

void http_session::serve_file(string_request const& request, fs::path const& file, std::string_view cache_control,
                              bool cors) {
    file_range_body::value_type body;
    error_code ec;
    body.file.open(file.c_str(), beast::file_mode::scan, ec);
    std::uint64_t const size = ec ? 0 : body.file.size(ec);
    if (ec) return send_error(http::status::not_found, "Introuvable.");

    byte_range range;
    if (auto const header = request[http::field::range]; !header.empty()) range = parse_byte_range(header, size);

    auto decorate = [&](auto& response) {
        response.set(http::field::server, "corvela-server");
        response.set(http::field::content_type, mime_type_for(file.filename().string()));
        response.set(http::field::cache_control, cache_control);
        response.set(http::field::accept_ranges, "bytes");
        if (cors) add_cors_headers(response);
        response.keep_alive(request.keep_alive());
    };

    if (range.type == byte_range::kind::unsatisfiable) {
        auto response = error_response(http::status::range_not_satisfiable, "Plage demandée hors du fichier.",
                                       request.version(), request.keep_alive());
        response.set(http::field::content_range, "bytes */" + std::to_string(size));
        return send(std::move(response));
    }
    http::status status = http::status::ok;
    body.offset = 0;
    body.length = size;
    std::string content_range;
    if (range.type == byte_range::kind::partial) {
        status = http::status::partial_content;
        body.offset = range.first;
        body.length = range.last - range.first + 1;
        content_range = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                        std::to_string(size);
    }

    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response{status, request.version()};
        decorate(response);
        if (!content_range.empty()) response.set(http::field::content_range, content_range);
        response.content_length(body.length);
        return send(std::move(response));
    }
    http::response<file_range_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                             std::make_tuple(status, request.version())};
    decorate(response);
    if (!content_range.empty()) response.set(http::field::content_range, content_range);
    response.prepare_payload();
    send(std::move(response));
}

void http_session::start_upload() {
    auto const& request = header_parser_->get();
    auto const length = header_parser_->content_length();
    bool const has_body = request.chunked() || length.value_or(0) > 0;
    std::uint64_t const limit = context_.options.media_limit_bytes;

    auto const format = format_from_content_type(request[http::field::content_type]);
    if (!format)
        return send_error(http::status::unsupported_media_type,
                          "Format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MOV).", has_body);
    if (length && *length > limit)
        return send_error(http::status::payload_too_large,
                          "Fichier trop lourd : " + std::to_string(limit / (1024 * 1024)) + " Mo au plus.", true);

    bool const expects_continue = beast::iequals(request[http::field::expect], "100-continue");
    upload_format_ = *format;
    upload_temp_ = context_.media_dir / (".upload-" + make_media_name(*format) + ".part");
    upload_parser_.emplace(std::move(*header_parser_));
    header_parser_.reset();
    upload_parser_->body_limit(limit);

    error_code ec;
    upload_parser_->get().body().open(upload_temp_.c_str(), beast::file_mode::write_new, ec);
    if (ec) {
        std::cerr << "corvela-server : impossible d'écrire " << upload_temp_ << " : " << ec.message() << std::endl;
        upload_temp_.clear();
        return send_error(http::status::internal_server_error, "Écriture du média impossible.", true);
    }
    if (upload_parser_->is_done()) return finish_upload();  // an empty body
    if (!expects_continue) return do_read_upload();

    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    stream_.expires_after(context_.options.http_step_timeout);
    http::async_write(stream_, *interim, [self = shared_from_this(), interim](error_code ec, std::size_t) {
        if (ec) {
            self->abandon_upload();
            return fail(ec, "http continue");
        }
        self->do_read_upload();
    });
}

void http_session::do_read_upload() {
    // The timeout covers each read, so a long upload is fine as long as bytes keep coming.
    stream_.expires_after(context_.options.http_step_timeout);
    http::async_read_some(stream_, buffer_, *upload_parser_,
                          beast::bind_front_handler(&http_session::on_read_upload, shared_from_this()));
}

void http_session::on_read_upload(error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
        abandon_upload();
        auto const limit = context_.options.media_limit_bytes;
        return send_error(http::status::payload_too_large,
                          "Fichier trop lourd : " + std::to_string(limit / (1024 * 1024)) + " Mo au plus.", true);
    }
    if (ec) {
        // The client went away or sent garbage: nothing of the upload may stay.
        abandon_upload();
        if (is_quiet_end(ec) || ec == http::error::partial_message) return do_close();
        return send_error(http::status::bad_request, "Requête HTTP invalide.", true);
    }
    if (!upload_parser_->is_done()) return do_read_upload();
    finish_upload();
}

void http_session::finish_upload() {
    auto& request = upload_parser_->get();
    unsigned const version = request.version();
    bool const keep_alive = request.keep_alive();
    error_code ec;
    request.body().close();

    std::string head(sniff_length, '\0');
    {
        std::ifstream stored(upload_temp_, std::ios::binary);
        stored.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(stored.gcount()));
    }
    if (!bytes_match(upload_format_, head)) {
        abandon_upload();
        return send_error(http::status::unsupported_media_type,
                          "Le contenu du fichier ne correspond pas à son type (PNG, JPG, WebP, GIF, MP4, WebM, MOV).");
    }
    std::string const name = make_media_name(upload_format_);
    std::error_code rename_error;
    fs::rename(upload_temp_, context_.media_dir / name, rename_error);
    if (rename_error) {
        abandon_upload();
        return send_error(http::status::internal_server_error, "Écriture du média impossible.");
    }
    upload_temp_.clear();
    upload_parser_.reset();
    send(json_response(http::status::ok, json::serialize(json::object{{"url", "/media/" + name}}), version,
                       keep_alive));
}

void http_session::abandon_upload() {
    if (upload_parser_) {
        error_code ec;
        upload_parser_->get().body().close();
        upload_parser_.reset();
    }
    if (!upload_temp_.empty()) {
        std::error_code ec;
        fs::remove(upload_temp_, ec);
        upload_temp_.clear();
    }
}

http_session::~http_session() { abandon_upload(); }

void http_session::send_error(http::status status, std::string_view message, bool close_after) {
    unsigned version = 11;
    bool keep_alive = true;
    if (header_parser_) {
        version = header_parser_->get().version();
        keep_alive = header_parser_->get().keep_alive();
    } else if (body_parser_) {
        version = body_parser_->get().version();
        keep_alive = body_parser_->get().keep_alive();
    }
    send(error_response(status, message, version, keep_alive && !close_after), close_after);
}

template <class Body>
void http_session::send(http::response<Body>&& response, bool close_after) {
    if (close_after) response.keep_alive(false);
    auto message = std::make_shared<http::response<Body>>(std::move(response));
    auto serializer = std::make_shared<http::response_serializer<Body>>(*message);
    do_write_step(std::move(message), std::move(serializer), close_after);
}

template <class Message, class Serializer>
void http_session::do_write_step(std::shared_ptr<Message> message, std::shared_ptr<Serializer> serializer,
                                 bool close_after) {
    // A fresh deadline per step: a slow phone may take minutes over a video, but a
    // stalled one is cut after one step timeout.
    stream_.expires_after(context_.options.http_step_timeout);
    http::async_write_some(
        stream_, *serializer,
        [self = shared_from_this(), message, serializer, close_after](error_code ec, std::size_t) {
            if (ec) return fail(ec, "http write");
            if (!serializer->is_done()) return self->do_write_step(message, serializer, close_after);
            if (close_after) return self->do_linger();
            if (message->need_eof()) return self->do_close();
            self->do_read_header();
        });
}

void http_session::do_close() {
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

void http_session::do_linger() {
    // The client may still be sending the body we refused. Closing at once would reset
    // the connection and could lose our answer, so read and discard for a moment first.
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    do_linger_read();
}

void http_session::do_linger_read() {
    stream_.async_read_some(net::buffer(linger_buffer_), [self = shared_from_this()](error_code ec, std::size_t) {
        if (!ec) self->do_linger_read();
    });
}

}  // namespace corvela
