#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "api_routes.hpp"
#include "file_range_body.hpp"
#include "media_sniff.hpp"
#include "net.hpp"
#include "server_context.hpp"

namespace corvela {

// One HTTP/1.1 connection with keep-alive: requests are read and answered one at a
// time, so pipelined requests simply wait in the read buffer. A WebSocket upgrade on
// /ws hands the socket over to a websocket_session.
class http_session : public std::enable_shared_from_this<http_session> {
public:
    http_session(tcp::socket&& socket, std::size_t shard, server_context& context);
    ~http_session();  // an upload cut short leaves no file behind
    void run();

private:
    void do_read_header();
    void on_read_header(error_code ec, std::size_t bytes);
    void on_read_body(error_code ec, std::size_t bytes);
    void route(string_request const& request);

    void serve_static(string_request const& request, std::string_view path);
    void serve_media(string_request const& request, std::string_view path);
    void serve_file(string_request const& request, std::filesystem::path const& file, std::string_view cache_control,
                    bool cors);

    void start_upload();
    void do_read_upload();
    void on_read_upload(error_code ec, std::size_t bytes);
    void finish_upload();
    void abandon_upload();

    // Answers and keeps the connection, or closes it when the request asked to or
    // when `close_after` is set (a request body was left unread).
    template <class Body>
    void send(http::response<Body>&& response, bool close_after = false);
    void send_error(http::status status, std::string_view message, bool close_after = false);
    template <class Message, class Serializer>
    void do_write_step(std::shared_ptr<Message> message, std::shared_ptr<Serializer> serializer, bool close_after);
    void on_write_done(bool close);

    void do_close();
    void do_linger();
    void do_linger_read();

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::size_t shard_;
    server_context& context_;
    std::optional<http::request_parser<http::empty_body>> header_parser_;
    std::optional<http::request_parser<http::string_body>> body_parser_;
    std::optional<http::request_parser<http::file_body>> upload_parser_;
    std::filesystem::path upload_temp_;
    media_format upload_format_ = media_format::png;
    std::array<char, 512> linger_buffer_;
};

}  // namespace corvela
