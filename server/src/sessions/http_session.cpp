#include "sessions/http_session.hpp"

#include <algorithm>

#include "http/ascii_case.hpp"
#include "net/fail.hpp"
#include "live/live_state.hpp"
#include "http/network_addresses.hpp"
#include "http/route_table.hpp"
#include "sessions/request_router.hpp"
#include "sessions/websocket_session.hpp"

namespace corvela {

namespace {

template <class Parser>
bool expects_continue(Parser const& parser) {
    return !parser.is_done() && equals_ignoring_case(parser.get()[http::field::expect], "100-continue");
}

}  // namespace

template <class Stream>
http_session<Stream>::http_session(Stream&& stream, std::size_t shard, server_context& context,
                                   std::shared_ptr<connection_slot> slot, beast::flat_buffer buffer)
    : stream_(std::move(stream)),
      buffer_(std::move(buffer)),
      body_timer_(stream_.get_executor()),
      shard_(shard),
      context_(context),
      slot_(std::move(slot)),
      chunk_check_{context.options.chunk_extension_limit} {}

template <class Stream>
http_session<Stream>::http_session(Stream&& stream, std::size_t shard, server_context& context,
                                   std::shared_ptr<connection_slot> slot)
    : http_session(std::move(stream), shard, context, std::move(slot),
                   beast::flat_buffer(context.options.http_header_limit + context.options.http_read_step)) {}

template <class Stream>
void http_session<Stream>::run() {
    // From the listener's strand onto the connection's.
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&http_session::start, this->shared_from_this()));
}

template <class Stream>
void http_session<Stream>::start() {
    if constexpr (is_tls_stream<Stream>) {
        // Still waiting for a request: the slot may still make room for a newcomer.
        if (!await_request()) return;
        stream_.async_handshake(ssl::stream_base::server, buffer_.data(),
                                beast::bind_front_handler(&http_session::on_handshake, this->shared_from_this()));
    } else if (context_.tls) {
        if (!await_request()) return;
        beast::get_lowest_layer(stream_).expires_after(context_.options.first_byte_timeout);
        beast::async_detect_ssl(stream_, buffer_,
                                beast::bind_front_handler(&http_session::on_detect, this->shared_from_this()));
    } else {
        do_read_header();
    }
}

template <class Stream>
void http_session<Stream>::on_detect(error_code ec, bool tls) {
    if (ec) return do_close();
    if (!tls) return do_read_header();  // answered with a redirect
    if constexpr (!is_tls_stream<Stream>) {
        // This session lets go of the stream: until the next one takes the slot, making
        // room closes nothing, and the next one then closes itself.
        if (!slot_->await_request({})) return do_close();
        // The hello has begun: the rest of the handshake gets a slow phone's time.
        beast::get_lowest_layer(stream_).expires_after(context_.options.websocket_handshake_timeout);
        // The connection, its slot and the bytes read so far go on in a session over TLS.
        std::make_shared<http_session<tls_stream>>(tls_stream(std::move(stream_), *context_.tls), shard_, context_,
                                                   std::move(slot_), std::move(buffer_))
            ->run();
    }
}

template <class Stream>
void http_session<Stream>::on_handshake(error_code ec, std::size_t bytes_used) {
    // A client that refuses the certificate, a scanner, a dead phone: nothing to say.
    if (ec) return;
    buffer_.consume(bytes_used);
    do_read_header();
}

template <class Stream>
bool http_session<Stream>::await_request() {
    auto close = [weak = this->weak_from_this(), executor = stream_.get_executor()] {
        net::post(executor, [weak] {
            if (auto self = weak.lock()) {
                error_code ignored;
                beast::get_lowest_layer(self->stream_).socket().close(ignored);  // the pending step ends
            }
        });
    };
    if (slot_->await_request(std::move(close))) return true;
    error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
    return false;
}

template <class Stream>
void http_session<Stream>::do_read_header() {
    header_parser_.emplace();
    header_parser_->header_limit(context_.options.http_header_limit);
    // Beast checks a Content-Length against this limit only while reading the header, so
    // each route checks its own limit itself; chunked bodies are counted as they come.
    header_parser_->body_limit(boost::none);
    body_parser_.reset();
    head_request_ = false;
    origin_ = {};
    if (!await_request()) return;
    if (buffer_.size() > 0) return read_header();  // pipelined
    // The first bytes under the short deadline, the rest of the head under the step timeout.
    beast::get_lowest_layer(stream_).expires_after(context_.options.first_byte_timeout);
    stream_.async_read_some(buffer_.prepare(context_.options.http_read_step),
                            beast::bind_front_handler(&http_session::on_first_bytes, this->shared_from_this()));
}

template <class Stream>
void http_session<Stream>::on_first_bytes(error_code ec, std::size_t bytes) {
    buffer_.commit(bytes);
    if (ec) return do_close();  // silent, gone, or closed to make room
    read_header();
}

template <class Stream>
void http_session<Stream>::read_header() {
    beast::get_lowest_layer(stream_).expires_after(context_.options.http_step_timeout);
    http::async_read_header(stream_, buffer_, *header_parser_,
                            beast::bind_front_handler(&http_session::on_read_header, this->shared_from_this()));
}

template <class Stream>
void http_session<Stream>::on_read_error(error_code ec) {
    if (is_quiet_end(ec) || ec == http::error::partial_message) return do_close();
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return send_error(http::status::request_header_fields_too_large, "En-têtes ou ligne de bloc trop longs.",
                          true);
    send_error(http::status::bad_request, "Requête HTTP invalide.", true);
}

template <class Stream>
void http_session<Stream>::on_read_header(error_code ec, std::size_t) {
    if (ec) return on_read_error(ec);
    slot_->request_came();
    auto const& request = header_parser_->get();
    head_request_ = request.method() == http::verb::head;
    origin_ = check_origin(origin_request_of(request), *context_.origins.rules(context_.options, context_.port));
    if (!origin_.allowed) return send_error(origin_.status, origin_.message, true);
    // As every answer, through the HEAD rule: a refused HEAD gets headers only too.
    if (auto refused = refuse_head(request)) return send(http_response(std::move(*refused)), true);
    if (redirects_to_https()) return send(http_response(https_redirect(request)), true);
    std::string_view const target = request.target();
    std::string_view const path = target.substr(0, target.find('?'));

    // How the body comes decides what is read next; the answer is the router's.
    auto const side = context_.hosted ? route_side::hosted : route_side::local;
    auto const match = match_route(side, path, request.method(), websocket::is_upgrade(request));
    if (!match) return send_error(http::status::not_found, "Adresse inconnue.", true);  // an upgrade elsewhere
    if (match->row->body == route_body::upgrade) return upgrade();
    if (match->row->body == route_body::stream) return start_upload();

    if (auto const length = header_parser_->content_length(); length && *length > context_.options.api_body_limit)
        return send_error(http::status::payload_too_large, "Corps trop long.", true);
    body_parser_.emplace(std::move(*header_parser_));
    header_parser_.reset();
    body_parser_->body_limit(context_.options.api_body_limit);
    body_parser_->on_chunk_header(chunk_check_);
    continue_then(expects_continue(*body_parser_), &http_session::do_read_body);
}

template <class Stream>
void http_session<Stream>::do_read_body() {
    // Read whole, as the body is small: the deadline is the one of the largest allowed.
    beast::get_lowest_layer(stream_).expires_after(std::min<std::chrono::steady_clock::duration>(
        context_.options.http_step_timeout, body_time_allowed(context_.options.api_body_limit, context_.options)));
    http::async_read(stream_, buffer_, *body_parser_,
                     beast::bind_front_handler(&http_session::on_read_body, this->shared_from_this()));
}

template <class Stream>
void http_session<Stream>::on_read_body(error_code ec, std::size_t) {
    if (ec == http::error::body_limit) return send_error(http::status::payload_too_large, "Corps trop long.", true);
    if (ec) return on_read_error(ec);
    api_context api{context_.hub, context_.port, lan_addresses, now_ms};
    error_code peer_error;
    auto const peer = beast::get_lowest_layer(stream_).socket().remote_endpoint(peer_error);
    // A hosted room call answers once the room records have, maybe from another thread.
    auto answer_later = [self = this->shared_from_this()](string_response response) {
        net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
            self->send(http_response(std::move(response)));
        });
    };
    auto answer = route_request(body_parser_->get(), {api, context_.static_root, context_.media_dir,
                                                      context_.hosted.get(),
                                                      peer_error ? net::ip::address{} : peer.address(),
                                                      std::move(answer_later), context_.download_dir,
                                                      context_.backups_dir});
    if (answer) send(std::move(*answer));
}

template <class Stream>
void http_session<Stream>::upgrade() {
    if (!slot_->become_page())
        return send_error(http::status::service_unavailable, "Trop de pages connectées : réessayez plus tard.", true);
    auto request_head = header_parser_->release();
    std::make_shared<websocket_session<Stream>>(std::move(stream_), shard_, context_, std::move(slot_))
        ->run(std::move(request_head));
}

template <class Stream>
void http_session<Stream>::start_upload() {
    upload_parser_.emplace(std::move(*header_parser_));
    header_parser_.reset();
    upload_parser_->on_chunk_header(chunk_check_);
    if (context_.hosted) {
        // The room's key and share come from the room records, maybe from another thread.
        return context_.hosted->upload(upload_parser_->get(), [self = this->shared_from_this()](upload_choice target) {
            net::post(self->stream_.get_executor(), [self, target = std::move(target)]() mutable {
                self->begin_upload(std::move(target));
            });
        });
    }
    auto const& head = upload_parser_->get();
    error_code peer_error;
    auto const peer = beast::get_lowest_layer(stream_).socket().remote_endpoint(peer_error);
    // The origin policy has let through only our own pages' Origins by now.
    bool const trusted = head.find(http::field::origin) != head.end() || (!peer_error && peer.address().is_loopback());
    begin_upload(choose_upload_target(head, {context_.media_dir, context_.options.media_limit_bytes, context_.backups_dir,
                                             context_.options.backup_limit_bytes, trusted}));
}

template <class Stream>
void http_session<Stream>::begin_upload(upload_choice target) {
    if (auto* refused = std::get_if<upload_refusal>(&target)) {
        upload_parser_.reset();
        return send(std::move(refused->response), refused->body_unread);
    }
    auto& place = std::get<upload_target>(target);
    auto began = [&](auto begun) {
        if (auto* refused = std::get_if<upload_refusal>(&begun)) {
            upload_parser_.reset();
            send(std::move(refused->response), refused->body_unread);
            return false;
        }
        using stored = std::variant_alternative_t<0, decltype(begun)>;
        upload_.emplace(std::in_place_type<stored>, std::move(std::get<stored>(begun)));
        return true;
    };
    bool const open = place.kind == upload_kind::backup
                          ? began(backup_upload::begin(*upload_parser_, place.dir, place.limit, local_date_today()))
                          : began(media_upload::begin(*upload_parser_, place.dir, place.limit, std::move(place.url_prefix),
                                                      std::move(place.settle)));
    if (!open) return;
    if (upload_parser_->is_done()) return finish_upload();  // an empty body
    body_started_ = std::chrono::steady_clock::now();
    body_received_ = 0;
    continue_then(expects_continue(*upload_parser_), &http_session::start_upload_body);
}

template <class Stream>
template <class Next>
void http_session<Stream>::continue_then(bool expects_continue, Next next) {
    if (!expects_continue) return (this->*next)();
    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    beast::get_lowest_layer(stream_).expires_after(context_.options.http_step_timeout);
    http::async_write(stream_, *interim, [self = this->shared_from_this(), interim, next](error_code ec, std::size_t) {
        if (ec) {
            self->abandon_upload();
            return fail(ec, "http continue");
        }
        self->body_started_ = std::chrono::steady_clock::now();
        ((*self).*next)();
    });
}

template <class Stream>
void http_session<Stream>::start_upload_body() {
    // A body of gigabytes goes through the read buffer, grown once to a step far larger
    // than a request's so that each read and each file write moves a lot at a time.
    buffer_.max_size(std::max(buffer_.size(), context_.options.upload_read_step));
    buffer_.reserve(context_.options.upload_read_step);
    // The body's own deadline replaces the per-step one (which each read would have to set again).
    beast::get_lowest_layer(stream_).expires_never();
    last_body_read_ = std::chrono::steady_clock::now();
    watch_body_deadline();
    feed_upload();  // what came with the head
}

template <class Stream>
std::chrono::steady_clock::time_point http_session<Stream>::body_deadline() const {
    return std::min(last_body_read_ + context_.options.http_step_timeout,
                    body_started_ + body_time_allowed(body_received_, context_.options));
}

template <class Stream>
void http_session<Stream>::watch_body_deadline() {
    // One timer for the whole body, looked at when it fires instead of set again on every
    // read: reads come thousands of times a second, the deadline moves rarely.
    body_timer_.expires_at(body_deadline());
    body_timer_.async_wait([self = this->shared_from_this()](error_code ec) {
        if (ec || !self->upload_) return;
        if (std::chrono::steady_clock::now() < self->body_deadline()) return self->watch_body_deadline();
        error_code ignored;
        beast::get_lowest_layer(self->stream_).socket().close(ignored);  // the pending read ends, and the upload with it
    });
}

template <class Stream>
void http_session<Stream>::feed_upload() {
    // The parser writes each body piece it is given to the file at once: as many writes as reads.
    error_code ec;
    while (buffer_.size() > 0 && !upload_parser_->is_done()) {
        auto const used = upload_parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) {
            ec = {};
            break;
        }
        if (ec || used == 0) break;
    }
    // The parser's own errors say the request is wrong; any other came from writing the file.
    if (ec && ec.category() != http::make_error_code(http::error::need_more).category()) {
        auto response = std::visit([&](auto& upload) { return upload.write_failed(ec); }, *upload_);
        abandon_upload();
        return send(std::move(response), true);
    }
    if (ec) return on_upload_error(ec);
    if (upload_parser_->is_done()) return finish_upload();
    // A chunk line or trailer that fills a whole step is cut, as it is on requests.
    if (buffer_.size() == buffer_.max_size()) return on_upload_error(http::error::buffer_overflow);
    do_read_upload();
}

template <class Stream>
void http_session<Stream>::do_read_upload() {
    // Never past a declared length: what follows the body stays for the next request.
    std::size_t room = buffer_.max_size() - buffer_.size();
    if (auto const remaining = upload_parser_->content_length_remaining())
        room = static_cast<std::size_t>(std::min<std::uint64_t>(room, *remaining));
    stream_.async_read_some(buffer_.prepare(room),
                            beast::bind_front_handler(&http_session::on_read_upload, this->shared_from_this()));
}

template <class Stream>
void http_session<Stream>::on_read_upload(error_code ec, std::size_t bytes) {
    buffer_.commit(bytes);
    body_received_ += bytes;
    last_body_read_ = std::chrono::steady_clock::now();
    if (ec == net::error::eof) return on_upload_error(http::error::partial_message);
    // A socket closed by the deadline, or the client gone, stalled or sending garbage.
    if (ec) return on_upload_error(ec);
    feed_upload();
}

template <class Stream>
void http_session<Stream>::on_upload_error(error_code ec) {
    if (ec == http::error::body_limit) {
        auto response = std::visit([](auto& upload) { return upload.too_large(); }, *upload_);
        abandon_upload();
        return send(std::move(response), true);
    }
    // Nothing of the upload may stay.
    abandon_upload();
    on_read_error(ec);
}

template <class Stream>
void http_session<Stream>::finish_upload() {
    auto response = std::visit([&](auto& upload) { return upload.finish(*upload_parser_); }, *upload_);
    // Only a chunked body can leave more than a head behind it, and only by pipelining.
    bool const too_much_after = buffer_.size() > request_buffer_limit();
    abandon_upload();  // stored or removed: the parser and the upload are done with
    send(std::move(response), too_much_after);
}

template <class Stream>
void http_session<Stream>::abandon_upload() {
    body_timer_.cancel();
    // The parser first: it holds the temporary file open.
    upload_parser_.reset();
    upload_.reset();
    if (buffer_.max_size() != request_buffer_limit()) {
        if (buffer_.size() > request_buffer_limit()) buffer_.clear();
        buffer_.shrink_to_fit();
        buffer_.max_size(request_buffer_limit());
    }
}

template <class Stream>
std::size_t http_session<Stream>::request_buffer_limit() const {
    return context_.options.http_header_limit + context_.options.http_read_step;
}

template <class Stream>
http_session<Stream>::~http_session() {
    abandon_upload();
}

template <class Stream>
void http_session<Stream>::send_error(http::status status, std::string_view message, bool close_after) {
    unsigned version = 11;
    bool keep_alive = true;
    if (header_parser_) {
        version = header_parser_->get().version();
        keep_alive = header_parser_->get().keep_alive();
    } else if (body_parser_) {
        version = body_parser_->get().version();
        keep_alive = body_parser_->get().keep_alive();
    }
    send(http_response(error_response(status, message, version, keep_alive && !close_after)), close_after);
}

template <class Stream>
void http_session<Stream>::send(http_response&& response, bool close_after) {
    if (head_request_) response = without_body(std::move(response));
    std::visit([&](auto& message) { send(std::move(message), close_after); }, response);
}

template <class Stream>
template <class Body>
void http_session<Stream>::send(http::response<Body>&& response, bool close_after) {
    if (close_after) response.keep_alive(false);
    // Never "*": only the origin that asked, if it may (origin_policy.hpp).
    if (origin_.cors_origin.empty()) response.erase(http::field::access_control_allow_origin);
    else response.set(http::field::access_control_allow_origin, origin_.cors_origin);
    if (origin_.vary_origin) response.set(http::field::vary, "Origin");
    auto message = std::make_shared<http::response<Body>>(std::move(response));
    auto serializer = std::make_shared<http::response_serializer<Body>>(*message);
    do_write_step(std::move(message), std::move(serializer), close_after);
}

template <class Stream>
template <class Message, class Serializer>
void http_session<Stream>::do_write_step(std::shared_ptr<Message> message, std::shared_ptr<Serializer> serializer,
                                 bool close_after) {
    // A fresh deadline per step: a slow phone may take minutes over a video, but a
    // stalled one is cut after one step timeout.
    beast::get_lowest_layer(stream_).expires_after(context_.options.http_step_timeout);
    http::async_write_some(
        stream_, *serializer,
        [self = this->shared_from_this(), message, serializer, close_after](error_code ec, std::size_t) {
            if (ec) return fail(ec, "http write");
            if (!serializer->is_done()) return self->do_write_step(message, serializer, close_after);
            if (close_after) return self->do_linger();
            if (message->need_eof()) return self->do_close();
            self->do_read_header();
        });
}

template <class Stream>
void http_session<Stream>::do_close() {
    if constexpr (is_tls_stream<Stream>) {
        // TLS says the end with close_notify, before TCP does. A client that never
        // answers it holds the descriptor for the linger time at most.
        beast::get_lowest_layer(stream_).expires_after(context_.options.linger_timeout);
        stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->shutdown_send(); });
    } else {
        shutdown_send();
    }
}

template <class Stream>
void http_session<Stream>::shutdown_send() {
    error_code ec;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ec);
}

template <class Stream>
void http_session<Stream>::do_linger() {
    // The client may still be sending the body we refused. Closing at once would reset
    // the connection and could lose our answer, so read and discard for a moment first.
    // Over TLS too the bytes are only drained, from the socket: our answer is whole by
    // its length, and a close_notify would wait behind the client's body.
    shutdown_send();
    beast::get_lowest_layer(stream_).expires_after(context_.options.linger_timeout);
    do_linger_read();
}

template <class Stream>
void http_session<Stream>::do_linger_read() {
    beast::get_lowest_layer(stream_).async_read_some(net::buffer(linger_buffer_), [self = this->shared_from_this()](error_code ec, std::size_t) {
        if (!ec) self->do_linger_read();
    });
}

template class http_session<plain_stream>;
template class http_session<tls_stream>;

}  // namespace corvela
