#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "http/connection_limits.hpp"
#include "http/http_response.hpp"
#include "backups/backup_store.hpp"
#include "media/media_upload.hpp"
#include "net/net.hpp"
#include "sessions/server_context.hpp"

namespace corvela {

// One HTTP/1.1 connection with keep-alive: requests are read and answered one at a
// time, so pipelined requests simply wait in the read buffer. The session only moves
// bytes: route_request answers read requests, media_upload decides about uploads, and a
// WebSocket upgrade on /ws hands the stream over to a websocket_session, together with
// the connection's slot in the limits.
//
// The same session runs over TCP and over TLS (`Stream` is plain_stream or tls_stream),
// with the same limits and timeouts. When the server speaks TLS, every connection starts
// plain: its first bytes say whether a TLS handshake follows, which a session over TLS
// then completes under the handshake timeout. A plain session on a TLS server answers
// every request with a redirect to its https:// address and closes.
//
// The read buffer holds at most a head and one read step, so no chunk line or trailer
// can grow it; an upload grows it to one upload step for the time of its body. A body
// must keep to a minimum rate, not only to the per-read timeout.
template <class Stream>
class http_session : public std::enable_shared_from_this<http_session<Stream>> {
public:
    // `buffer` holds what was already read from the connection (the first bytes of a
    // TLS handshake); its size limit is the session's.
    http_session(Stream&& stream, std::size_t shard, server_context& context, std::shared_ptr<connection_slot> slot,
                 beast::flat_buffer buffer);
    http_session(Stream&& stream, std::size_t shard, server_context& context, std::shared_ptr<connection_slot> slot);
    ~http_session();  // an upload cut short leaves no file behind
    void run();

private:
    void start();
    void on_detect(error_code ec, bool tls);
    void on_handshake(error_code ec, std::size_t bytes_used);
    // A plain connection to a server that speaks TLS.
    bool redirects_to_https() const { return !is_tls_stream<Stream> && context_.tls; }

    // Waiting for a request (or a TLS hello): the slot may be taken back for a newcomer,
    // which closes the socket. False when it was already.
    bool await_request();
    void do_read_header();
    void on_first_bytes(error_code ec, std::size_t bytes);
    void read_header();
    void on_read_header(error_code ec, std::size_t bytes);
    void do_read_body();
    void on_read_body(error_code ec, std::size_t bytes);
    void upgrade();

    void start_upload();
    void begin_upload(upload_choice target);
    void start_upload_body();
    void feed_upload();
    void do_read_upload();
    void on_read_upload(error_code ec, std::size_t bytes);
    void on_upload_error(error_code ec);
    void finish_upload();
    // Also gives the read buffer back its size for requests.
    void abandon_upload();
    std::size_t request_buffer_limit() const;

    // Says "100 Continue" when the client waits for it before sending its body, then reads.
    template <class Next>
    void continue_then(bool expects_continue, Next next);
    // When the body must have moved on: one step timeout after its last read, or sooner
    // when it is behind the minimum rate.
    std::chrono::steady_clock::time_point body_deadline() const;
    void watch_body_deadline();
    // The answer to a read error: the quiet ends close, a head or chunk line too long is
    // 431, anything else 400.
    void on_read_error(error_code ec);

    // Answers and keeps the connection, or closes it when the request asked to or
    // when `close_after` is set (a request body was left unread). A HEAD gets the headers only.
    void send(http_response&& response, bool close_after = false);
    template <class Body>
    void send(http::response<Body>&& response, bool close_after = false);
    void send_error(http::status status, std::string_view message, bool close_after = false);
    template <class Message, class Serializer>
    void do_write_step(std::shared_ptr<Message> message, std::shared_ptr<Serializer> serializer, bool close_after);

    void do_close();
    void shutdown_send();
    void do_linger();
    void do_linger_read();

    // Beast keeps a reference to its chunk callback, so it lives here.
    struct chunk_extension_check {
        std::size_t limit;
        void operator()(std::uint64_t, beast::string_view extensions, error_code& ec) const {
            if (extensions.size() > limit) ec = http::error::bad_chunk_extension;
        }
    };

    Stream stream_;
    beast::flat_buffer buffer_;
    net::steady_timer body_timer_;  // an upload's deadline
    std::size_t shard_;
    server_context& context_;
    std::shared_ptr<connection_slot> slot_;
    chunk_extension_check chunk_check_;
    bool head_request_ = false;
    origin_decision origin_;  // of the request being answered: its CORS headers
    std::chrono::steady_clock::time_point body_started_;
    std::uint64_t body_received_ = 0;
    std::chrono::steady_clock::time_point last_body_read_;
    std::optional<http::request_parser<http::empty_body>> header_parser_;
    std::optional<http::request_parser<http::string_body>> body_parser_;
    // Before its parser, so that the parser closes the file first.
    std::optional<std::variant<media_upload, backup_upload>> upload_;
    std::optional<upload_parser> upload_parser_;
    std::array<char, 512> linger_buffer_;
};

extern template class http_session<plain_stream>;
extern template class http_session<tls_stream>;

}  // namespace corvela
