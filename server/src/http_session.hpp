#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "http_response.hpp"
#include "media_upload.hpp"
#include "net.hpp"
#include "server_context.hpp"

namespace corvela {

// One HTTP/1.1 connection with keep-alive: requests are read and answered one at a
// time, so pipelined requests simply wait in the read buffer. The session only moves
// bytes: route_request answers read requests, media_upload decides about uploads, and a
// WebSocket upgrade on /ws hands the socket over to a websocket_session.
class http_session : public std::enable_shared_from_this<http_session> {
public:
    http_session(tcp::socket&& socket, std::size_t shard, server_context& context);
    ~http_session();  // an upload cut short leaves no file behind
    void run();

private:
    void do_read_header();
    void on_read_header(error_code ec, std::size_t bytes);
    void on_read_body(error_code ec, std::size_t bytes);

    void start_upload();
    void do_read_upload();
    void on_read_upload(error_code ec, std::size_t bytes);
    void finish_upload();
    void abandon_upload();

    // Answers and keeps the connection, or closes it when the request asked to or
    // when `close_after` is set (a request body was left unread).
    void send(http_response&& response, bool close_after = false);
    template <class Body>
    void send(http::response<Body>&& response, bool close_after = false);
    void send_error(http::status status, std::string_view message, bool close_after = false);
    template <class Message, class Serializer>
    void do_write_step(std::shared_ptr<Message> message, std::shared_ptr<Serializer> serializer, bool close_after);

    void do_close();
    void do_linger();
    void do_linger_read();

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::size_t shard_;
    server_context& context_;
    std::optional<http::request_parser<http::empty_body>> header_parser_;
    std::optional<http::request_parser<http::string_body>> body_parser_;
    std::optional<media_upload> upload_;  // before its parser, so that the parser closes the file first
    std::optional<upload_parser> upload_parser_;
    std::array<char, 512> linger_buffer_;
};

}  // namespace corvela
