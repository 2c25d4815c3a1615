#include "sessions/websocket_session.hpp"

#include <iostream>

#include "net/fail.hpp"
#include "live/live_state.hpp"
#include "http/origin_policy.hpp"

namespace corvela {

namespace {
// A page's id is a random token of the page's own making; 64 characters leave room for any.
constexpr std::size_t max_page_id_length = 64;
// What a control page's read takes at most per step; a state is a few KB.
constexpr std::size_t read_part = 64 * 1024;
}  // namespace

template <class Stream>
websocket_session<Stream>::websocket_session(Stream&& stream, std::size_t shard, server_context& context,
                                             std::shared_ptr<connection_slot> slot)
    : relay_page(shard),
      slot_(std::move(slot)),
      ws_(std::move(stream)),
      context_(context),
      queue_(context.options.websocket_queue_limit, context.options.command_backlog),
      hello_timer_(ws_.get_executor()) {}

template <class Stream>
websocket_session<Stream>::~websocket_session() {
    if (role_) context_.hub.leave(*this);
}

template <class Stream>
void websocket_session<Stream>::run(http::request<http::empty_body> request) {
    if (context_.hosted) room_ = std::string(room_from_target(request.target()));
    identity_.desktop = request[http::field::origin] == host_page_origin;
    // Hosted, every page may come through one proxy, and a room's pages need not learn
    // each other's addresses: only the shell is told there.
    if (!context_.hosted) {
        error_code ec;
        auto const peer = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
        if (!ec) {
            net::ip::address address = peer.address();
            if (address.is_v6() && address.to_v6().is_v4_mapped())
                address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
            identity_.loopback = address.is_loopback();
            identity_.address = address.to_string();
        }
    }
    // The websocket stream keeps its own timers from here on.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = context_.options.websocket_handshake_timeout;
    timeouts.idle_timeout = context_.options.websocket_idle_timeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "corvela-server"); }));
    ws_.read_message_max(context_.options.websocket_message_limit);
    ws_.text(true);
    ws_.async_accept(request, beast::bind_front_handler(&websocket_session::on_accept, this->shared_from_this()));
}

template <class Stream>
void websocket_session<Stream>::on_accept(error_code ec) {
    if (ec) return fail(ec, "websocket accept");
    hello_timer_.expires_after(context_.options.hello_timeout);
    hello_timer_.async_wait(beast::bind_front_handler(&websocket_session::on_hello_timeout, this->shared_from_this()));
    do_read();
}

template <class Stream>
void websocket_session<Stream>::on_hello_timeout(error_code ec) {
    if (ec || role_ || dropped_) return;
    ws_.async_close(websocket::close_code::policy_error, [self = this->shared_from_this()](error_code) {});
}

template <class Stream>
void websocket_session<Stream>::do_read() {
    auto handler = beast::bind_front_handler(&websocket_session::on_read, this->shared_from_this());
    // A control page's message is read in parts, so that one past the limit can be thrown
    // away as it comes and answered; the others' whole, within the limit.
    if (control_hello_) ws_.async_read_some(buffer_, read_part, std::move(handler));
    else ws_.async_read(buffer_, std::move(handler));
}

template <class Stream>
void websocket_session<Stream>::on_read(error_code ec, std::size_t bytes) {
    if (ec) {
        // An oversized message has already been answered with close code 1009 by the stream.
        hello_timer_.cancel();
        if (ec != websocket::error::closed) fail(ec, "websocket read");
        return;
    }
    message_bytes_ += bytes;
    bool const oversized = message_bytes_ > context_.options.websocket_message_limit;
    if (oversized) buffer_.consume(buffer_.size());
    if (!ws_.is_message_done()) return do_read();
    if (oversized) refuse_state(message_bytes_);
    else if (ws_.got_text()) handle_message(beast::buffers_to_string(buffer_.data()));
    buffer_.consume(buffer_.size());
    message_bytes_ = 0;
    if (!beast::get_lowest_layer(ws_).socket().is_open()) return;  // cut while handling it
    do_read();
}

template <class Stream>
void websocket_session<Stream>::handle_message(std::string_view text) {
    if (refused_) return;
    // Other pages send a hello and commands, both small: a big message is abuse, dropped
    // before it costs a parse. A control page's state has its own limit, in the hub.
    if (role_ != page_role::control && text.size() > context_.options.command_limit) return;
    // Anything that does not parse or has no known shape is dropped without a word, and
    // so is a number JSON cannot carry on to the pages (1e400 reads as infinity).
    error_code ec;
    json::value message = json::parse(text, ec);
    if (ec || !message.is_object() || !only_finite_numbers(message)) return;
    json::object& object = message.get_object();
    json::value const* type_field = object.if_contains("type");
    if (!type_field || !type_field->is_string()) return;
    std::string_view const type = type_field->get_string();

    if (type == "hello") {
        if (role_ || greeted_) return;
        json::value const* role_field = object.if_contains("role");
        if (!role_field || !role_field->is_string()) return;
        auto const role = role_from_text(role_field->get_string());
        if (!role) return;
        hello_timer_.cancel();
        // Past the pages' share only a control page stays, in the place of the newest
        // output or remote, which is cut from its own strand (connection_limits.hpp).
        auto cut_later = [weak = this->weak_from_this()] {
            if (auto page = weak.lock()) net::post(page->ws_.get_executor(), [page] { page->cut(); });
        };
        // Refused at once, not after a closing handshake that would hold the place for a while.
        if (!slot_->announce(*role == page_role::control, cut_later)) return cut();
        greeted_ = true;
        if (*role == page_role::control) {
            control_hello_ = true;
            ws_.read_message_max(context_.options.control_message_cap);
        }
        // Only compared, never sent on: any short text will do.
        if (json::value const* id = object.if_contains("pageId");
            id && id->is_string() && id->get_string().size() <= max_page_id_length)
            identity_.id = std::string(id->get_string());
        if (context_.hosted) return join_room(object, *role);
        role_ = role;
        context_.hub.join(*this, *role, {{}, false, 0, identity_});
        return;
    }
    if (!role_) return;

    if (type == "state" && *role_ == page_role::control) {
        json::value* state = object.if_contains("state");
        if (!state || !state->is_object()) return;
        json::value stamp = nullptr;
        if (json::value const* at = state->get_object().if_contains("updatedAt"); at && at->is_number()) stamp = *at;
        std::size_t size = 0;
        if (!context_.hub.publish_state(*this, std::move(state->get_object()), &size)) refuse_state(size, stamp);
    } else if (type == "command" && *role_ == page_role::remote) {
        json::value const* command = object.if_contains("command");
        if (!command || !command->is_object()) return;
        json::value const* command_type = command->get_object().if_contains("type");
        if (!command_type || !command_type->is_string()) return;
        context_.hub.handle_command(command->get_object(), now_ms(), room_);
    }
}

template <class Stream>
void websocket_session<Stream>::refuse_state(std::size_t size, json::value const& stamp) {
    if (role_ != page_role::control || refused_ || dropped_) return;
    if (!told_state_too_large_) {
        // Once per page: a control room stuck on a huge state would fill the log.
        told_state_too_large_ = true;
        std::cerr << "corvela-server : état ignoré, plus de " << context_.options.state_limit
                  << " octets une fois sérialisé" << std::endl;
    }
    // Pages that do not know this type ignore it. The kept state's text is already made.
    auto const kept = context_.hub.current_state(room_);
    std::string text = R"({"type":"refused","what":"state","reason":"too-large","limit":)" +
                       std::to_string(context_.options.state_limit) + R"(,"size":)" + std::to_string(size) +
                       (stamp.is_null() ? "" : R"(,"updatedAt":)" + json::serialize(stamp)) + R"(,"state":)" +
                       kept->text + "}";
    deliver({std::make_shared<std::string const>(std::move(text)), frame_kind::other});
}

template <class Stream>
void websocket_session<Stream>::join_room(json::object const& hello, page_role role) {
    json::value const* key_field = hello.if_contains("key");
    std::string key = key_field && key_field->is_string() ? std::string(key_field->get_string()) : std::string();
    // The room records may answer from another thread: back to this page's strand.
    context_.hosted->admit_page(room_, key, role, [self = this->shared_from_this(), key, role](page_admission admission) {
        net::post(self->ws_.get_executor(), [self, key, role, admission = std::move(admission)]() mutable {
            self->on_admission(key, role, std::move(admission));
        });
    });
}

template <class Stream>
void websocket_session<Stream>::on_admission(std::string const& key, page_role role, page_admission admission) {
    if (dropped_ || refused_ || role_) return;
    if (admission.outcome == page_admission::verdict::unavailable) return close_for_now();
    if (admission.outcome == page_admission::verdict::refused) return key_revoked();
    role_ = role;
    context_.hub.join(*this, role, {room_, admission.revocable, admission.gen, identity_},
                      admission.seed ? &*admission.seed : nullptr);
    // Keys changed between the check and the join would have revoked nobody: look again.
    context_.hosted->admit_page(room_, key, role, [self = this->shared_from_this()](page_admission again) {
        if (again.outcome != page_admission::verdict::refused) return;
        net::post(self->ws_.get_executor(), [self] { self->key_revoked(); });
    });
}

template <class Stream>
void websocket_session<Stream>::close_for_now() {
    if (refused_ || dropped_) return;
    refused_ = true;
    dropped_ = true;
    // 1013 "try again later": the page reconnects by itself, unlike after 4401.
    ws_.async_close(websocket::close_reason(websocket::close_code::try_again_later,
                                            "Service momentanément indisponible, réessayez dans un instant."),
                    [self = this->shared_from_this()](error_code) {});
}

template <class Stream>
void websocket_session<Stream>::key_revoked() {
    if (refused_ || dropped_) return;
    refused_ = true;
    dropped_ = true;  // no further frame starts a write; the close frame goes after the one in flight
    ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(4401), "Clé refusée"), [self = this->shared_from_this()](error_code) {});
}

template <class Stream>
void websocket_session<Stream>::deliver(frame const& outgoing) {
    if (dropped_) return;
    switch (queue_.push(outgoing)) {
        case outgoing_queue::push_result::start_write: do_write(); break;
        case outgoing_queue::push_result::queued: break;
        case outgoing_queue::push_result::overflow: drop(); break;
    }
}

template <class Stream>
void websocket_session<Stream>::drop() {
    // A write is stuck behind a page that does not read, so a close frame could not get
    // out either: cut the connection. The pending operations end and the session with them.
    dropped_ = true;
    context_.hub.count_dropped_page();
    std::cerr << "corvela-server : page déconnectée, elle ne lit plus ses messages ("
              << queue_.waiting_bytes() << " octets en attente)" << std::endl;
    cut();
}

template <class Stream>
void websocket_session<Stream>::cut() {
    dropped_ = true;
    error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
}

// The end of a write: its operation lives in the page's own block, and it counts as a
// continuation of the handler that started it (a shard's drain, or the write before):
// Asio then queues a write that completed at once on the thread that is running, instead
// of waking another thread for every page.
template <class Stream>
struct websocket_session<Stream>::write_done {
    std::shared_ptr<websocket_session> self;

    using allocator_type = handler_allocator<char>;
    allocator_type get_allocator() const noexcept { return allocator_type(self->write_memory_); }
    void operator()(error_code ec, std::size_t bytes) { self->on_write(ec, bytes); }
    friend bool asio_handler_is_continuation(write_done*) { return true; }
};

template <class Stream>
void websocket_session<Stream>::do_write() {
    ws_.async_write(net::buffer(*queue_.in_flight().text), write_done{this->shared_from_this()});
}

template <class Stream>
void websocket_session<Stream>::on_write(error_code ec, std::size_t) {
    if (ec) {
        dropped_ = true;  // nothing more can go out; the read ends the session
        return fail(ec, "websocket write");
    }
    if (!dropped_ && queue_.advance()) do_write();
}

template class websocket_session<plain_stream>;
template class websocket_session<tls_stream>;

}  // namespace corvela
