/*
 * Runs one connection as a chain of asynchronous steps: read a header, then its body, an upload or
 * an upgrade, then write the answer and read the next header. The request passes from
 * header_parser_ to body_parser_ or upload_parser_, and the one left behind is reset. Pending
 * handlers hold a shared pointer to the session, which therefore ends once a handler returns
 * without starting another step.
 */
#include "http_session.hpp"

#include "fail.hpp"
#include "live_state.hpp"
#include "network_addresses.hpp"
#include "request_router.hpp"
#include "websocket_session.hpp"

namespace corvela {

http_session::http_session(tcp::socket&& socket, std::size_t shard, server_context& context)
    : stream_(std::move(socket)), shard_(shard), context_(context) {}

// Needs a shared pointer to the session to exist already, so it cannot be called from the
// constructor. The dispatch makes the first step run on the stream's executor, like the handlers
// that follow.
void http_session::run() {
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&http_session::do_read_header, shared_from_this()));
}

// Each request gets a new parser, as a Beast parser reads one message only. buffer_ is kept, since
// it may already hold the start of the next request.
void http_session::do_read_header() {
    header_parser_.emplace();
    header_parser_->header_limit(context_.options.http_header_limit);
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
    // Without a "?", find gives npos and substr keeps the whole target; "/ws?a=1" gives "/ws".
    std::string_view const path = target.substr(0, target.find('?'));

    if (websocket::is_upgrade(request)) {
        if (path != "/ws") return send_error(http::status::not_found, "Adresse inconnue.", true);
        // The header and the socket both leave this session, so it must start nothing more on
        // stream_. It ends when this handler returns.
        auto request_head = header_parser_->release();
        std::make_shared<websocket_session>(stream_.release_socket(), shard_, context_)->run(std::move(request_head));
        return;
    }
    if (request.method() == http::verb::post && path == "/api/media") return start_upload();

    // A declared length is refused before any of the body is read. A chunked body declares none,
    // so the limit set on body_parser_ stops it during the read, and on_read_body gives the same
    // 413.
    if (auto const length = header_parser_->content_length(); length && *length > context_.options.api_body_limit)
        return send_error(http::status::payload_too_large, "Corps trop long.", true);
    // The new parser takes over the header already read, which works only while no body has been
    // parsed. Resetting the old one makes send_error look at body_parser_ from here on.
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
    api_context api{context_.hub, context_.port, lan_addresses, now_ms};
    send(route_request(body_parser_->get(), {api, context_.static_root, context_.media_dir}));
}

// The upload is accepted or refused on its header alone, before the body is read. A refusal closes
// the connection if body_unread says so, as leftover body bytes would otherwise be parsed as the
// next request.
void http_session::start_upload() {
    upload_parser_.emplace(std::move(*header_parser_));
    header_parser_.reset();
    auto begun = media_upload::begin(*upload_parser_, context_.media_dir, context_.options.media_limit_bytes);
    if (auto* refused = std::get_if<upload_refusal>(&begun)) {
        upload_parser_.reset();
        return send(std::move(refused->response), refused->body_unread);
    }
    upload_.emplace(std::move(std::get<media_upload>(begun)));
    if (upload_parser_->is_done()) return finish_upload();  // an empty body
    // A client that sent this header may hold its body back until it gets a 100, so reading
    // without answering could wait until the timeout. Other clients send the body at once.
    if (!beast::iequals(upload_parser_->get()[http::field::expect], "100-continue")) return do_read_upload();

    // The handler holds the interim response too, because the write uses it after this function
    // has returned.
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
    // Returns after some progress instead of at the end of the body, which is what lets the
    // deadline be renewed between reads.
    http::async_read_some(stream_, buffer_, *upload_parser_,
                          beast::bind_front_handler(&http_session::on_read_upload, shared_from_this()));
}

void http_session::on_read_upload(error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
        // The answer is taken first, because abandon_upload destroys the upload that makes it.
        auto response = upload_->too_large();
        abandon_upload();
        return send(std::move(response), true);
    }
    if (ec) {
        // The client went away or sent garbage: nothing of the upload may stay.
        abandon_upload();
        // A body cut off midway means the client stopped sending, so the connection is closed
        // without an answer.
        if (is_quiet_end(ec) || ec == http::error::partial_message) return do_close();
        return send_error(http::status::bad_request, "Requête HTTP invalide.", true);
    }
    if (!upload_parser_->is_done()) return do_read_upload();
    finish_upload();
}

void http_session::finish_upload() {
    auto response = upload_->finish(*upload_parser_);
    abandon_upload();  // stored or removed: the parser and the upload are done with
    send(std::move(response));
}

void http_session::abandon_upload() {
    // The parser first: it holds the temporary file open.
    upload_parser_.reset();
    upload_.reset();
}

http_session::~http_session() { abandon_upload(); }

// Version and keep-alive come from whichever parser holds the request. During an upload neither of
// these two is set, so the defaults apply, HTTP/1.1 and keep-alive, and the caller must pass
// close_after if the body was not read to its end.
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

// Unpacks the variant. Each alternative matches the template below exactly, so the inner call goes
// there and not back here.
void http_session::send(http_response&& response, bool close_after) {
    std::visit([&](auto& message) { send(std::move(message), close_after); }, response);
}

// The serializer refers to the message without owning it, so both are shared and travel together
// through the write steps. Keep-alive must be settled before the first step, as the header is
// written then.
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
    // Writes a part of the answer and comes back here until the serializer is done. Then
    // close_after is tested first, as an unread body needs the lingering close even though
    // need_eof would be true as well. An answer that keeps the connection leads to the next
    // header.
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

// Only the sending side is shut down here. No new step is started, so the session goes with the
// current handler and the socket closes with it.
void http_session::do_close() {
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

void http_session::do_linger() {
    // The client may still be sending the body we refused. Closing at once would reset
    // the connection and could lose our answer, so read and discard for a moment first.
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Set once for the whole wait and not renewed by do_linger_read, so a client that keeps
    // sending cannot hold the connection open past it.
    stream_.expires_after(context_.options.linger_timeout);
    do_linger_read();
}

void http_session::do_linger_read() {
    // What arrives is overwritten by the next read. The loop ends with the first error, be it the
    // client's end of stream or the deadline, and the session ends with it.
    stream_.async_read_some(net::buffer(linger_buffer_), [self = shared_from_this()](error_code ec, std::size_t) {
        if (!ec) self->do_linger_read();
    });
}

}  // namespace corvela
