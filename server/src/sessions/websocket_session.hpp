#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/connection_limits.hpp"
#include "net/handler_memory.hpp"
#include "net/net.hpp"
#include "live/outgoing_queue.hpp"
#include "live/relay_hub.hpp"
#include "sessions/server_context.hpp"

namespace corvela {

// One page on /ws, over TCP or TLS (`Stream` is plain_stream or tls_stream). It joins the
// hub after its "hello" and leaves it in the destructor; it lives as long as one of its
// reads, writes or its hello timer is pending. All its handlers run on the strand of its
// shard, where the hub also delivers its frames.
template <class Stream>
class websocket_session final : public std::enable_shared_from_this<websocket_session<Stream>>, public relay_page {
public:
    // `stream` comes from the http_session that read the upgrade; `slot` is the
    // connection's place in the limits, given back when the page is gone.
    websocket_session(Stream&& stream, std::size_t shard, server_context& context,
                      std::shared_ptr<connection_slot> slot);
    ~websocket_session();

    void run(http::request<http::empty_body> request);
    void deliver(frame const& outgoing) override;
    void key_revoked() override;

private:
    void on_accept(error_code ec);
    void do_read();
    void on_read(error_code ec, std::size_t bytes);
    void handle_message(std::string_view text);
    // Tells the control page its state of `size` bytes was not kept, with the state the
    // room keeps instead, so that it shows what the screens show. `stamp` is the refused
    // state's updatedAt when it was read: a page that sent a newer one since keeps that.
    void refuse_state(std::size_t size, json::value const& stamp = nullptr);
    void do_write();
    void on_write(error_code ec, std::size_t bytes);
    struct write_done;
    void on_hello_timeout(error_code ec);
    void drop();
    void cut();  // ends the connection at once
    // Hosted: asks whether the hello's key lets this page in; it then joins its room.
    void join_room(json::object const& hello, page_role role);
    void on_admission(std::string const& key, page_role role, page_admission admission);
    void close_for_now();  // the rooms cannot be checked: the page comes back later

    std::shared_ptr<connection_slot> slot_;  // first in, last out: after the socket is closed
    websocket::stream<Stream> ws_;
    beast::flat_buffer buffer_;
    server_context& context_;
    outgoing_queue queue_;
    handler_memory write_memory_;  // one write is pending at a time: its operation reuses one block
    net::steady_timer hello_timer_;
    std::optional<page_role> role_;  // set by "hello"; the page is in the hub from then on
    std::string room_;               // hosted: the room of /ws?room=ID, as given
    page_identity identity_;         // its shell and address from the upgrade, its id from the hello
    bool greeted_ = false;  // a hello was taken: later ones are ignored
    bool dropped_ = false;
    bool refused_ = false;  // closing with 4401: nothing more is read or sent
    bool told_state_too_large_ = false;
    bool control_hello_ = false;      // said hello as a control page: its big messages are read to the end
    std::size_t message_bytes_ = 0;  // of the message being read, thrown-away parts included
};

extern template class websocket_session<plain_stream>;
extern template class websocket_session<tls_stream>;

}  // namespace corvela
