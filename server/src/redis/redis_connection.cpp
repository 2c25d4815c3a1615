/*
 * Drives one Redis socket through a chain of asynchronous steps: resolve, connect, an optional
 * SELECT, then reading, writing and pinging side by side. Commands are encoded into pending_ while
 * their handlers join waiting_, and dispatch pairs replies with handlers purely by order. Errors
 * in these steps end in on_failure, which resets the shared state and arms the timer that leads
 * back to do_resolve. Raising epoch_ disowns completions still queued from an earlier attempt.
 */
#include "redis/redis_connection.hpp"

#include <hiredis/hiredis.h>

namespace corvela {

bool redis_reply::is_error() const { return reply_ && reply_->type == REDIS_REPLY_ERROR; }
bool redis_reply::is_nil() const { return reply_ && reply_->type == REDIS_REPLY_NIL; }
bool redis_reply::is_integer() const { return reply_ && reply_->type == REDIS_REPLY_INTEGER; }
bool redis_reply::is_text() const {
    return reply_ && (reply_->type == REDIS_REPLY_STRING || reply_->type == REDIS_REPLY_STATUS);
}
// A reply of another type also gives 0, so a caller that must tell a real 0 apart asks
// is_integer() first.
long long redis_reply::integer() const { return is_integer() ? reply_->integer : 0; }

std::string_view redis_reply::text() const {
    if (!reply_ || !reply_->str) return {};
    if (reply_->type != REDIS_REPLY_STRING && reply_->type != REDIS_REPLY_STATUS && reply_->type != REDIS_REPLY_ERROR)
        return {};
    return {reply_->str, reply_->len};
}

std::size_t redis_reply::size() const { return reply_ && reply_->type == REDIS_REPLY_ARRAY ? reply_->elements : 0; }

// An index past the end, or a reply that is no array, gives a missing reply, so a chain such as
// at(0).text() ends in an empty text.
redis_reply redis_reply::at(std::size_t index) const {
    return index < size() ? redis_reply(reply_->element[index]) : redis_reply();
}

redis_connection::redis_connection(net::any_io_executor strand, redis_endpoint endpoint, mode kind,
                                   redis_timing timing, hooks events)
    : strand_(strand),
      endpoint_(std::move(endpoint)),
      mode_(kind),
      timing_(timing),
      hooks_(std::move(events)),
      resolver_(strand),
      socket_(strand),
      timer_(strand),
      retry_delay_(timing.retry_delay) {}

// Pending operations each hold a shared pointer to the connection, so this runs only when none is
// left that could use reader_.
redis_connection::~redis_connection() {
    if (reader_) redisReaderFree(reader_);
}

// A second call, or one after stop(), does nothing, since no path leads back to idle.
void redis_connection::start() {
    net::post(strand_, [self = shared_from_this()] {
        if (self->state_ == state::idle) self->do_resolve();
    });
}

void redis_connection::stop() {
    net::post(strand_, [self = shared_from_this()] {
        self->state_ = state::stopped;
        // Completions already queued carry the old number and drop out, so none can revive a
        // stopped connection.
        ++self->epoch_;
        error_code ec;
        self->timer_.cancel();
        self->resolver_.cancel();
        self->socket_.close(ec);
        self->fail_waiting();
    });
}

void redis_connection::do_resolve() {
    state_ = state::resolving;
    timed_out_ = false;
    std::uint64_t const epoch = ++epoch_;
    // One deadline covers the name lookup and the addresses tried after it; it is not restarted
    // between the two.
    timer_.expires_after(timing_.connect_timeout);
    timer_.async_wait([self = shared_from_this(), epoch](error_code ec) {
        if (ec || epoch != self->epoch_) return;
        // cancel() cannot recall a handler that is already queued, so the state is tested too: a
        // late deadline must not close a ready connection.
        if (self->state_ != state::resolving && self->state_ != state::connecting) return;
        // The pending resolve or connect ends with an error, and the failure follows.
        self->timed_out_ = true;
        error_code ignored;
        self->resolver_.cancel();
        self->socket_.close(ignored);
    });
    resolver_.async_resolve(endpoint_.host, std::to_string(endpoint_.port),
                            [self = shared_from_this(), epoch](error_code ec, tcp::resolver::results_type results) {
                                if (epoch == self->epoch_) self->on_resolve(ec, std::move(results));
                            });
}

void redis_connection::on_resolve(error_code ec, tcp::resolver::results_type results) {
    if (ec) return on_failure(timed_out_ ? "délai de connexion dépassé" : "adresse introuvable (" + ec.message() + ")");
    state_ = state::connecting;
    std::uint64_t const epoch = epoch_;
    net::async_connect(socket_, results, [self = shared_from_this(), epoch](error_code ec, tcp::endpoint const&) {
        if (epoch == self->epoch_) self->on_connect(ec);
    });
}

void redis_connection::on_connect(error_code ec) {
    if (ec) return on_failure(timed_out_ ? "délai de connexion dépassé" : ec.message());
    timer_.cancel();
    error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    if (reader_) redisReaderFree(reader_);
    reader_ = redisReaderCreate();
    // Silence is counted from here; a time left from the previous connection could trip the reply
    // timeout at the first ping.
    last_read_ = std::chrono::steady_clock::now();
    do_read();
    do_ping();
    // state_ stays connecting until SELECT is answered, so command() refuses callers meanwhile and
    // none of their commands runs on database 0.
    if (endpoint_.db != 0) {
        // Its answer comes first and decides whether the connection is of any use.
        selecting_ = true;
        std::string const db = std::to_string(endpoint_.db);
        std::string_view const args[] = {"SELECT", db};
        append(args);
        do_write();
        return;
    }
    state_ = state::ready;
    retry_delay_ = timing_.retry_delay;
    if (hooks_.ready) hooks_.ready();
}

// Lengths are counted in bytes, so an argument may hold spaces, line ends or zero bytes.
// {"SELECT", "2"} becomes *2, $6, SELECT, $1, 2, each followed by CRLF.
void redis_connection::append(std::span<std::string_view const> args) {
    pending_ += '*';
    pending_ += std::to_string(args.size());
    pending_ += "\r\n";
    for (std::string_view arg : args) {
        pending_ += '$';
        pending_ += std::to_string(arg.size());
        pending_ += "\r\n";
        pending_ += arg;
        pending_ += "\r\n";
    }
}

void redis_connection::command(std::span<std::string_view const> args, redis_handler done) {
    // An estimate is enough for the limit: PING counts as 16 + 4 + 16 = 36 bytes, though it takes
    // 14 on the wire.
    std::size_t size = 16;  // the array's head, roughly
    for (std::string_view arg : args) size += arg.size() + 16;
    // The command that would pass the limit is itself refused, as congested_ makes ready() false
    // for the test below. Later commands find the flag set, so the hook runs once per congestion.
    if (state_ == state::ready && !congested_ && pending_.size() + writing_bytes_ + size > timing_.queue_limit) {
        congested_ = true;
        if (hooks_.congested) hooks_.congested("plus de " + std::to_string(timing_.queue_limit / 1024) +
                                              " Kio en attente d'écriture");
    }
    if (!ready() || mode_ != mode::commands) {
        if (done) net::post(strand_, [done = std::move(done)] { done(redis_reply()); });
        return;
    }
    append(args);
    // An empty handler is queued too, or the following replies would reach the wrong handlers.
    waiting_.push_back(std::move(done));
    if (!writing_) do_write();
}

void redis_connection::append_pubsub(std::string_view verb, std::span<std::string const> channels,
                                     redis_handler const& done) {
    std::vector<std::string_view> args{verb};
    for (auto const& channel : channels) args.emplace_back(channel);
    append(args);
    // Redis confirms each channel separately, so a SUBSCRIBE of three channels needs three
    // entries, even when `done` is empty.
    for (std::size_t i = 0; i < channels.size(); ++i) waiting_.push_back(done);
    if (!writing_) do_write();
}

void redis_connection::subscribe(std::span<std::string const> channels, redis_handler confirmed) {
    if (channels.empty()) return;
    if (state_ != state::ready || mode_ != mode::subscriber) {
        if (confirmed)
            for (std::size_t i = 0; i < channels.size(); ++i) net::post(strand_, [confirmed] { confirmed(redis_reply()); });
        return;
    }
    append_pubsub("SUBSCRIBE", channels, confirmed);
}

void redis_connection::unsubscribe(std::span<std::string const> channels) {
    // Never without a channel: that would leave every channel at once.
    if (channels.empty() || state_ != state::ready || mode_ != mode::subscriber) return;
    append_pubsub("UNSUBSCRIBE", channels, {});
}

// Takes all of pending_ as one write. Callers check writing_ first, because two writes under way
// on one socket could interleave their bytes; what is queued meanwhile goes out from on_write.
void redis_connection::do_write() {
    if (pending_.empty()) return;
    writing_ = true;
    // Its own buffer, so that a write still held by a closed socket never sees the next one's.
    auto out = std::make_shared<std::string>();
    out->swap(pending_);
    writing_bytes_ = out->size();
    std::uint64_t const epoch = epoch_;
    net::async_write(socket_, net::buffer(*out), [self = shared_from_this(), out, epoch](error_code ec, std::size_t n) {
        if (epoch == self->epoch_) self->on_write(ec, n);
    });
}

void redis_connection::on_write(error_code ec, std::size_t) {
    writing_ = false;
    writing_bytes_ = 0;
    if (ec) return on_failure(ec.message());
    do_write();
    // do_write has just moved pending_ into writing_bytes_, so the sum still counts the whole
    // backlog. With a limit of 1000 bytes, 600 left keeps the connection congested and 500
    // relieves it.
    if (congested_ && pending_.size() + writing_bytes_ <= timing_.queue_limit / 2) {
        congested_ = false;
        if (hooks_.relieved) hooks_.relieved();
    }
}

void redis_connection::do_read() {
    std::uint64_t const epoch = epoch_;
    socket_.async_read_some(net::buffer(read_buffer_), [self = shared_from_this(), epoch](error_code ec, std::size_t n) {
        if (epoch == self->epoch_) self->on_read(ec, n);
    });
}

void redis_connection::on_read(error_code ec, std::size_t bytes) {
    if (ec) return on_failure(ec == net::error::eof ? "connexion fermée par Redis" : ec.message());
    last_read_ = std::chrono::steady_clock::now();
    if (redisReaderFeed(reader_, read_buffer_.data(), bytes) != REDIS_OK) return on_failure("réponse illisible");
    // on_failure frees reader_ and raises epoch_, so the number is compared after each dispatch,
    // before the reader is touched again.
    std::uint64_t const epoch = epoch_;
    for (;;) {
        void* parsed = nullptr;
        if (redisReaderGetReply(reader_, &parsed) != REDIS_OK) return on_failure("réponse illisible");
        // One read may bring several replies or only part of one; null means that the rest has yet
        // to arrive, and the reader keeps what it has.
        if (!parsed) break;
        auto* reply = static_cast<redisReply*>(parsed);
        dispatch(reply);
        freeReplyObject(reply);
        // A handler may have stopped the connection, or a reply made it fail.
        if (epoch != epoch_) return;
    }
    do_read();
}

void redis_connection::dispatch(redisReply* raw) {
    redis_reply const reply(raw);
    // Neither commands nor pings are sent while SELECT is pending, so the first reply can only be
    // its answer.
    if (selecting_) {
        selecting_ = false;
        if (reply.is_error())
            return on_failure("base " + std::to_string(endpoint_.db) + " refusée (" + std::string(reply.text()) + ")");
        state_ = state::ready;
        retry_delay_ = timing_.retry_delay;
        if (hooks_.ready) hooks_.ready();
        return;
    }
    if (mode_ == mode::subscriber) {
        // ["message", channel, payload], or the confirmation of one channel; pongs and the
        // like need nothing.
        std::string_view const kind = reply.at(0).text();
        if (kind == "message" && reply.size() == 3) {
            if (hooks_.message) hooks_.message(reply.at(1).text(), reply.at(2).text());
        } else if ((kind == "subscribe" || kind == "unsubscribe") && !waiting_.empty()) {
            redis_handler done = std::move(waiting_.front());
            waiting_.pop_front();
            if (done) done(reply);
        }
        return;
    }
    // Without a handler the pairing by order is broken and later replies could reach the wrong
    // caller; a new connection starts it afresh.
    if (waiting_.empty()) return on_failure("réponse sans commande");
    // Taken off the queue before it runs, since the handler may issue commands that push to
    // waiting_.
    redis_handler done = std::move(waiting_.front());
    waiting_.pop_front();
    if (done) done(reply);
}

void redis_connection::do_ping() {
    std::uint64_t const epoch = epoch_;
    timer_.expires_after(timing_.ping_interval);
    timer_.async_wait([self = shared_from_this(), epoch](error_code ec) {
        if (!ec && epoch == self->epoch_) self->on_ping_timer(ec);
    });
}

void redis_connection::on_ping_timer(error_code) {
    if (state_ != state::ready && !selecting_) return;
    auto const quiet = std::chrono::steady_clock::now() - last_read_;
    // Checked only when the timer fires: with pings every 10 s and a timeout of 25 s, silence
    // since second 0 is noticed at second 30. The interval must stay below the timeout, or an idle
    // connection is dropped at its first check.
    if (quiet > timing_.reply_timeout)
        return on_failure("aucune réponse depuis " +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count()) + " ms");
    if (state_ == state::ready) {
        std::string_view const ping[] = {"PING"};
        // Going through command() gives the reply its place in waiting_. While congested the ping
        // is refused, but the silence is still measured.
        if (mode_ == mode::commands) {
            command(ping);
        } else {
            append(ping);  // answered by a pong that needs no handler
            if (!writing_) do_write();
        }
    }
    do_ping();
}

// Handlers are posted, not called, so one that issues new commands cannot re-enter the code that
// is closing the connection.
void redis_connection::fail_waiting() {
    std::deque<redis_handler> failed;
    failed.swap(waiting_);
    for (auto& done : failed)
        if (done) net::post(strand_, [done = std::move(done)] { done(redis_reply()); });
}

void redis_connection::on_failure(std::string const& reason) {
    if (state_ == state::stopped) return;
    // A congested connection has already been reported through its own hook, so its failure goes
    // to `failed`, not `lost`.
    bool const was_ready = state_ == state::ready && !congested_;
    state_ = state::waiting;
    selecting_ = false;
    writing_ = false;
    writing_bytes_ = 0;
    congested_ = false;
    ++epoch_;
    error_code ec;
    timer_.cancel();
    resolver_.cancel();
    socket_.close(ec);
    // Unsent commands are dropped, not replayed. One already written may have run in Redis even
    // though its handler gets a missing reply.
    pending_.clear();
    if (reader_) {
        redisReaderFree(reader_);
        reader_ = nullptr;
    }
    fail_waiting();
    // fail_waiting only posted the handlers, so the hook runs before them and they find its
    // effects in place.
    if (was_ready) {
        if (hooks_.lost) hooks_.lost(reason);
    } else if (hooks_.failed) {
        hooks_.failed(reason);
    }
    std::uint64_t const epoch = epoch_;
    timer_.expires_after(retry_delay_);
    // From 100 ms with a maximum of 1000 ms, the waits are 100, 200, 400, 800, then 1000. Only
    // reaching ready resets the delay, so a refused SELECT keeps backing off.
    retry_delay_ = std::min(retry_delay_ * 2, timing_.retry_delay_max);
    timer_.async_wait([self = shared_from_this(), epoch](error_code wait_error) {
        if (!wait_error && epoch == self->epoch_ && self->state_ == state::waiting) self->do_resolve();
    });
}

}  // namespace corvela
