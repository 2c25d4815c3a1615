/*
 * Joins two Redis connections into one link with a single up or down state. Hooks from both feed
 * on_ready and on_down, which set available_ and log the change; on_ready also calls the
 * listeners. The wanted channels are kept here, apart from the connection, so that they can be
 * restored on a new one. Scripts go out by digest, with the full text sent only when Redis answers
 * that it lacks it.
 */
#include "redis/redis_link.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <iostream>
#include <stdexcept>

namespace corvela {

namespace {

std::string hex(unsigned char const* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Eight random bytes give 16 hex digits. A failing generator throws, so no link is built without a
// random id.
std::string make_instance_id() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes a échoué");
    return hex(bytes, sizeof bytes);
}

}  // namespace

// Redis files a script under the SHA-1 of its exact text, so the digest covers the same bytes that
// EVAL sends; its 20 bytes become 40 lowercase digits.
redis_script::redis_script(std::string_view source) : text(source) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<unsigned char const*>(text.data()), text.size(), digest);
    sha1 = hex(digest, sizeof digest);
}

redis_link::redis_link(net::io_context& io, redis_endpoint endpoint, redis_timing timing)
    : strand_(net::make_strand(io)), endpoint_(std::move(endpoint)), instance_(make_instance_id()) {
    // The hooks hold a bare `this`: shared_from_this() cannot be used in a constructor, and an
    // owning pointer would make link and connections keep each other alive. The link must
    // therefore outlive their calls.
    auto hooks_for = [this](bool subscriber) {
        redis_connection::hooks hooks;
        hooks.ready = [this, subscriber] { on_ready(subscriber); };
        hooks.lost = [this](std::string const& reason) { on_down(reason); };
        hooks.failed = [this](std::string const& reason) { on_down(reason); };
        // Congested: unreachable for the callers until it is relieved, and then caught
        // up with as after a reconnection, since what was refused meanwhile is missing.
        hooks.congested = [this](std::string const& reason) { on_down(reason); };
        hooks.relieved = [this, subscriber] { on_ready(subscriber); };
        if (subscriber)
            hooks.message = [this](std::string_view channel, std::string_view payload) {
                if (message_) message_(channel, payload);
            };
        return hooks;
    };
    commands_ = std::make_shared<redis_connection>(strand_, endpoint_, redis_connection::mode::commands, timing,
                                                   hooks_for(false));
    subscriber_ = std::make_shared<redis_connection>(strand_, endpoint_, redis_connection::mode::subscriber, timing,
                                                     hooks_for(true));
}

std::string redis_link::where() const {
    // An IPv6 host contains colons itself, so it is bracketed to keep the port distinct. Database
    // 0 is left out.
    bool const v6 = endpoint_.host.find(':') != std::string::npos;
    return "redis://" + (v6 ? "[" + endpoint_.host + "]" : endpoint_.host) + ":" + std::to_string(endpoint_.port) +
           (endpoint_.db ? "/" + std::to_string(endpoint_.db) : "");
}

void redis_link::start() {
    commands_->start();
    subscriber_->start();
}

void redis_link::stop() {
    // Cleared at once on the calling thread, while the connections close later on the strand.
    available_.store(false, std::memory_order_release);
    commands_->stop();
    subscriber_->stop();
}

// Both connection pointers are null afterwards, so nothing that uses them, stop() included, may be
// called any more.
void redis_link::release() {
    available_.store(false, std::memory_order_release);
    commands_.reset();
    subscriber_.reset();
    strand_ = {};
}

void redis_link::on_ready(bool subscriber) {
    if (subscriber && !channels_.empty()) {
        // Every wanted channel again: a new connection holds none.
        std::vector<std::string> all(channels_.begin(), channels_.end());
        // Batches keep each SUBSCRIBE bounded: 2500 channels go out as 1000, 1000 and 500. No
        // handler is passed, so earlier callers are not confirmed twice.
        for (std::size_t at = 0; at < all.size(); at += 1000) {
            auto const end = std::min(all.size(), at + 1000);
            subscriber_->subscribe(std::span<std::string const>(all.data() + at, end - at));
        }
    }
    // Whichever connection comes up last passes this test; available() keeps the listeners from
    // running again while the link is already up.
    if (!commands_->ready() || !subscriber_->ready() || available()) return;
    available_.store(true, std::memory_order_release);
    if (said_lost_) std::cerr << "corvela-server : Redis de nouveau joignable (" << where() << ")" << std::endl;
    said_lost_ = false;
    for (auto const& listener : available_listeners_) listener();
}

void redis_link::on_down(std::string const& reason) {
    available_.store(false, std::memory_order_release);
    // Both connections share this flag, so an outage that hits the two of them, and each failed
    // retry, adds no further line.
    if (said_lost_) return;
    said_lost_ = true;
    std::cerr << "corvela-server : Redis injoignable (" << where() << " : " << reason
              << ") ; les salles ouvertes continuent sur cette instance, reconnexion en arrière-plan" << std::endl;
}

void redis_link::command(std::span<std::string_view const> args, redis_handler done) {
    commands_->command(args, std::move(done));
}

void redis_link::eval(redis_script const& script, std::span<std::string_view const> keys,
                      std::span<std::string_view const> args, redis_handler done) {
    // With one key k and arguments a and b the call is EVALSHA, sha1, 1, k, a, b. Skipping the
    // first two leaves 1, k, a, b, which follow EVAL and the text unchanged.
    std::vector<std::string_view> call{"EVALSHA", script.sha1};
    std::string const key_count = std::to_string(keys.size());
    call.reserve(3 + keys.size() + args.size());
    call.emplace_back(key_count);
    call.insert(call.end(), keys.begin(), keys.end());
    call.insert(call.end(), args.begin(), args.end());
    // The texts are copied into the connection's buffer now; a retry needs its own copy,
    // made only when Redis does not know the script (it restarted, or its scripts were
    // flushed). `script` is one of the scripts that live as long as the program.
    commands_->command(call, [self = shared_from_this(), &script, keys_and_args = std::vector<std::string>(
                                                                       call.begin() + 2, call.end()),
                              done = std::move(done)](redis_reply reply) mutable {
        // NOSCRIPT means that nothing ran, so the retry cannot apply the script twice. It joins
        // the end of the queue, so commands issued after the first try may run before it.
        if (reply.is_error() && reply.text().starts_with("NOSCRIPT")) {
            std::vector<std::string_view> again{"EVAL", script.text};
            again.insert(again.end(), keys_and_args.begin(), keys_and_args.end());
            return self->commands_->command(again, std::move(done));
        }
        if (done) done(reply);
    });
}

void redis_link::subscribe(std::string const& channel, redis_handler confirmed) {
    // Recorded even while the connection is down: `confirmed` then gets a missing reply, and
    // on_ready takes the channel later.
    channels_.insert(channel);
    subscriber_->subscribe(std::span<std::string const>(&channel, 1), std::move(confirmed));
}

void redis_link::unsubscribe(std::string const& channel) {
    // While disconnected, forgetting the channel is enough, as on_ready will not ask for it again.
    if (channels_.erase(channel) == 0) return;
    subscriber_->unsubscribe(std::span<std::string const>(&channel, 1));
}

}  // namespace corvela
