#include "redis/redis_relay_bus.hpp"

#include <charconv>
#include <iostream>
#include <utility>

#include "live/command_effects.hpp"
#include "live/live_state.hpp"
#include "redis/redis_keys.hpp"

namespace corvela {

namespace {

// Each script that writes for a room first makes sure that its record is there: a room
// Redis forgot (restarted empty, flushed) or the sweep took gets no keys again, which
// nothing would ever remove. -1 (or {-1}) says the record is gone.

// KEYS: live, room. ARGV: channel, instance, state text.
redis_script const publish_script(R"lua(
if redis.call('EXISTS', KEYS[2]) == 0 then return -1 end
local v = redis.call('HINCRBY', KEYS[1], 'v', 1)
redis.call('HSET', KEYS[1], 'state', ARGV[3])
redis.call('PUBLISH', ARGV[1], 'S ' .. ARGV[2] .. ' ' .. v .. '\n' .. ARGV[3])
return v
)lua");

// KEYS: live, room, the command's mark. ARGV: channel, instance, the version read, the new
// state text. {1, version} when it was taken; {0, version, state} when another came first;
// {2, version} when this command was taken before (its answer was lost with the connection).
redis_script const compare_and_set_script(R"lua(
if redis.call('EXISTS', KEYS[2]) == 0 then return {-1} end
local v = tonumber(redis.call('HGET', KEYS[1], 'v') or '0')
if redis.call('EXISTS', KEYS[3]) == 1 then return {2, v} end
if v ~= tonumber(ARGV[3]) then return {0, v, redis.call('HGET', KEYS[1], 'state') or false} end
v = v + 1
redis.call('HSET', KEYS[1], 'v', v, 'state', ARGV[4])
redis.call('SET', KEYS[3], '1', 'EX', 600)
redis.call('PUBLISH', ARGV[1], 'S ' .. ARGV[2] .. ' ' .. v .. '\n' .. ARGV[4])
return {1, v}
)lua");

// KEYS: presence, room. ARGV: channel, instance, controls, others, newest control.
redis_script const presence_script(R"lua(
if redis.call('EXISTS', KEYS[2]) == 0 then return -1 end
if ARGV[3] == '0' and ARGV[4] == '0' then
  redis.call('HDEL', KEYS[1], ARGV[2])
else
  redis.call('HSET', KEYS[1], ARGV[2], ARGV[3] .. ' ' .. ARGV[4] .. ' ' .. ARGV[5])
end
redis.call('PUBLISH', ARGV[1], 'P ' .. ARGV[2] .. ' ' .. ARGV[3] .. ' ' .. ARGV[4] .. ' ' .. ARGV[5])
return 1
)lua");

// KEYS: live, presence, instances, room. ARGV: how long an instance stays alive without a
// beat. {version, state, {instance, counts, …}, key generation} with the pages of live
// instances only; the others' entries are removed on the way. Redis's clock decides, the
// same for everyone.
redis_script const seed_script(R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local live = redis.call('HMGET', KEYS[1], 'v', 'state')
local all = redis.call('HGETALL', KEYS[2])
local pages = {}
for i = 1, #all, 2 do
  local beat = redis.call('ZSCORE', KEYS[3], all[i])
  if beat and tonumber(beat) >= now - tonumber(ARGV[1]) then
    pages[#pages + 1] = all[i]
    pages[#pages + 1] = all[i + 1]
  else
    redis.call('HDEL', KEYS[2], all[i])
  end
end
return {live[1] or false, live[2] or false, pages, redis.call('HGET', KEYS[4], 'gen') or false}
)lua");

// KEYS: instances. ARGV: instance, how long an instance stays alive without a beat.
// The instances alive. Long-dead ones leave the set.
redis_script const heartbeat_script(R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
redis.call('ZADD', KEYS[1], now, ARGV[1])
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now - 100 * tonumber(ARGV[2]))
return redis.call('ZRANGEBYSCORE', KEYS[1], now - tonumber(ARGV[2]), '+inf')
)lua");

template <class Number>
bool number_from(std::string_view text, Number& out) {
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// The next word of `text`, which loses it and the space after it.
std::string_view next_word(std::string_view& text) {
    auto const space = text.find(' ');
    std::string_view const word = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    return word;
}

// "controls others newest", as the presence script writes it.
std::optional<remote_presence> presence_from(std::string_view text) {
    remote_presence presence;
    if (!number_from(next_word(text), presence.controls) || !number_from(next_word(text), presence.others) ||
        !number_from(next_word(text), presence.newest_control) || !text.empty())
        return std::nullopt;
    return presence;
}

// A state text as it came from Redis: kept only when it is a JSON object a page can read.
std::shared_ptr<kept_state const> state_from(std::string_view text) {
    boost::system::error_code ec;
    json::value parsed = json::parse(text, ec);
    if (ec || !parsed.is_object() || !only_finite_numbers(parsed)) return nullptr;
    return kept_state::make(std::move(parsed.get_object()));
}

}  // namespace

redis_relay_bus::redis_relay_bus(std::shared_ptr<redis_link> link, relay_hub& hub, server_options const& options)
    : link_(std::move(link)), hub_(hub), options_(options), heartbeat_timer_(link_->strand()) {}

void redis_relay_bus::start() {
    auto self = shared_from_this();
    link_->on_message([self](std::string_view channel, std::string_view payload) { self->on_message(channel, payload); });
    link_->on_available([self] { self->on_available(); });
    link_->on_room_missing([self](std::string const& room) { self->room_gone(room); });
    net::post(link_->strand(), [self] { self->schedule_heartbeat(); });
}

void redis_relay_bus::stop() {
    net::post(link_->strand(), [self = shared_from_this()] {
        self->stopped_ = true;
        self->heartbeat_timer_.cancel();
    });
}

void redis_relay_bus::publish(std::string const& room, std::string const& payload) {
    std::string const channel = redis_keys::channel(room);
    link_->command({"PUBLISH", channel, payload});
}

void redis_relay_bus::room_opened(std::string const& room) {
    net::post(link_->strand(), [self = shared_from_this(), room] {
        if (!self->hub_.holds(room) || self->link_->subscribed(redis_keys::channel(room))) return;
        // What was sent between the seed of the first page and this subscription is read
        // again once Redis has taken it.
        self->link_->subscribe(redis_keys::channel(room), [self, room](redis_reply reply) {
            if (!reply.failed()) self->resync(room, false);
        });
    });
}

void redis_relay_bus::room_closed(std::string const& room) {
    net::post(link_->strand(), [self = shared_from_this(), room] {
        // A page may have opened it again meanwhile.
        if (!self->hub_.holds(room)) self->link_->unsubscribe(redis_keys::channel(room));
    });
}

void redis_relay_bus::presence_changed(std::string const& room) {
    net::post(link_->strand(), [self = shared_from_this(), room] {
        self->dirty_presence_.insert(room);
        // Joins come in bursts: one write per room and burst, with the counts of the end.
        if (self->flush_posted_) return;
        self->flush_posted_ = true;
        net::post(self->link_->strand(), [self] { self->flush_presence(); });
    });
}

void redis_relay_bus::flush_presence() {
    flush_posted_ = false;
    // While Redis is away the counts wait; every room is said again when it is back.
    if (!link_->available()) return;
    std::unordered_set<std::string> rooms;
    rooms.swap(dirty_presence_);
    for (auto const& room : rooms) {
        local_presence const counts = hub_.local_counts(room).value_or(local_presence{});
        std::string const key = redis_keys::presence(room), record = redis_keys::room(room),
                          channel = redis_keys::channel(room), controls = std::to_string(counts.controls),
                          others = std::to_string(counts.others), newest = std::to_string(counts.newest_control);
        std::string_view const keys[] = {key, record};
        std::string_view const args[] = {channel, link_->instance(), controls, others, newest};
        link_->eval(presence_script, keys, args, [self = shared_from_this(), room](redis_reply reply) {
            if (reply.integer() < 0) self->room_gone(room);
        });
    }
}

void redis_relay_bus::state_published(std::string const& room, std::shared_ptr<kept_state const> state) {
    net::post(link_->strand(), [self = shared_from_this(), room, state = std::move(state)] {
        // Lost while Redis is away: the control page's newest state is written again when it is back.
        if (!self->link_->available()) return;
        std::string const key = redis_keys::live(room), record = redis_keys::room(room),
                          channel = redis_keys::channel(room);
        std::string_view const keys[] = {key, record};
        std::string_view const args[] = {channel, self->link_->instance(), state->text};
        self->link_->eval(publish_script, keys, args, [self, room](redis_reply reply) {
            if (!reply.is_integer()) return;
            if (reply.integer() < 0) return self->room_gone(room);
            self->hub_.confirm_version(room, static_cast<std::uint64_t>(reply.integer()));
        });
    });
}

void redis_relay_bus::command_to(std::string const& room, std::string const& to, frame const& command) {
    net::post(link_->strand(), [self = shared_from_this(), room, to, text = command.text] {
        self->publish(room, "C " + self->link_->instance() + " " + to + "\n" + *text);
    });
}

void redis_relay_bus::keys_revoked(std::string const& room) {
    net::post(link_->strand(), [self = shared_from_this(), room] { self->publish(room, "K " + self->link_->instance()); });
}

void redis_relay_bus::apply_command(std::string const& room, json::object command, std::int64_t now) {
    net::post(link_->strand(), [self = shared_from_this(), room, command = std::move(command), now]() mutable {
        self->apply_marked(room, {std::move(command), now, self->next_mark()});
    });
}

void redis_relay_bus::apply_marked(std::string const& room, server_command command) {
    // The state held here is the likely one; the script says when it is not.
    auto held = hub_.versioned(room);
    if (held) return try_command(room, std::move(command), held->state, held->version);
    seed_of(room, [self = shared_from_this(), room, command = std::move(command)](std::optional<room_seed> seed) mutable {
        if (seed) self->try_command(room, std::move(command), seed->state, seed->version);
    });
}

std::string redis_relay_bus::next_mark() {
    return "corvela:applied:" + std::string(link_->instance()) + ":" + std::to_string(++marks_);
}

void redis_relay_bus::command_elsewhere(std::string const& room, json::object command, std::int64_t now) {
    net::post(link_->strand(), [self = shared_from_this(), room, command = std::move(command), now]() mutable {
        self->seed_of(room, [self, room, command = std::move(command), now](std::optional<room_seed> seed) mutable {
            if (!seed) return;
            std::string const control = newest_control_instance(seed->remote);
            if (control.empty())
                return self->try_command(room, {std::move(command), now, self->next_mark()}, seed->state, seed->version);
            std::string const frame_text = json::serialize(json::object{{"type", "command"}, {"command", command}});
            self->publish(room, "C " + self->link_->instance() + " " + control + "\n" + frame_text);
        });
    });
}

void redis_relay_bus::try_command(std::string room, server_command command, std::shared_ptr<kept_state const> state,
                                  std::uint64_t version) {
    if (stopped_) return;
    // A room that never had a state starts from the defaults, as every page does.
    auto const base = state ? state->state : default_live_state(command.now);
    auto next = corvela::apply_command(base, command.command, command.now);
    if (!next) return;
    auto kept = kept_state::make(std::move(*next));
    if (kept->text.size() > options_.state_limit) return;
    std::string const key = redis_keys::live(room), record = redis_keys::room(room),
                      channel = redis_keys::channel(room), seen = std::to_string(version);
    std::string_view const keys[] = {key, record, command.mark};
    std::string_view const args[] = {channel, link_->instance(), seen, kept->text};
    link_->eval(compare_and_set_script, keys, args,
                [self = shared_from_this(), room, command = std::move(command), kept](redis_reply reply) mutable {
                    if (reply.size() == 1 && reply.at(0).integer() < 0) return self->room_gone(room);
                    if (reply.failed() || reply.size() < 2) return self->command_failed(std::move(room), std::move(command));
                    auto const version = static_cast<std::uint64_t>(reply.at(1).integer());
                    if (reply.at(0).integer() == 1) return self->hub_.apply_remote_state(room, version, kept);
                    if (reply.at(0).integer() == 2) return;
                    // Another instance changed the room first: the command applies to that state.
                    // No bound on the tries: each one lost means another write went through.
                    auto newer = reply.size() > 2 && reply.at(2).is_text() ? state_from(reply.at(2).text()) : nullptr;
                    self->try_command(std::move(room), std::move(command), std::move(newer), version);
                });
}

void redis_relay_bus::command_failed(std::string room, server_command command) {
    // The caller was already told the server applies it: it waits for Redis to come back,
    // where its mark tells whether Redis took it before the connection was lost.
    if (!link_->available()) {
        if (waiting_.size() < waiting_limit) waiting_.emplace_back(std::move(room), std::move(command));
        else std::cerr << "corvela-server : Redis injoignable, une commande est perdue (file d'attente pleine)\n";
        return;
    }
    std::cerr << "corvela-server : Redis a refusé une commande du salon " << room << "\n";
}

void redis_relay_bus::seed_of(std::string const& room, std::function<void(std::optional<room_seed>)> done) {
    if (!link_->available()) return done(std::nullopt);
    std::string const live = redis_keys::live(room), presence = redis_keys::presence(room),
                      record = redis_keys::room(room),
                      lost_after = std::to_string(options_.instance_lost_after.count());
    std::string_view const keys[] = {live, presence, redis_keys::instances, record};
    std::string_view const args[] = {lost_after};
    link_->eval(seed_script, keys, args, [self = shared_from_this(), done = std::move(done)](redis_reply reply) {
        if (reply.failed() || reply.size() != 4) return done(std::nullopt);
        room_seed seed;
        if (reply.at(0).is_text()) number_from(reply.at(0).text(), seed.version);
        if (reply.at(1).is_text()) seed.state = state_from(reply.at(1).text());
        if (std::int64_t gen = 0; reply.at(3).is_text() && number_from(reply.at(3).text(), gen)) seed.gen = gen;
        redis_reply const pages = reply.at(2);
        for (std::size_t i = 0; i + 1 < pages.size(); i += 2) {
            std::string instance(pages.at(i).text());
            if (instance == self->link_->instance()) continue;
            if (auto const counts = presence_from(pages.at(i + 1).text())) {
                self->alive_.insert(instance);
                seed.remote.emplace(std::move(instance), *counts);
            }
        }
        done(std::move(seed));
    });
}

void redis_relay_bus::fetch_seed(std::string const& room, std::function<void(std::optional<room_seed>)> done) {
    net::post(link_->strand(), [self = shared_from_this(), room, done = std::move(done)]() mutable {
        self->seed_of(room, std::move(done));
    });
}

void redis_relay_bus::resync(std::string const& room, bool reset) {
    auto held = hub_.versioned(room);
    if (!held) return;
    if (reset && held->control_here) {
        // The control page here is the show: its state goes to Redis as the newest, and
        // Redis's number for it is the room's version from now on, whatever it was.
        std::string const key = redis_keys::live(room), record = redis_keys::room(room),
                          channel = redis_keys::channel(room);
        std::string_view const keys[] = {key, record};
        std::string_view const args[] = {channel, link_->instance(), held->state->text};
        link_->eval(publish_script, keys, args, [self = shared_from_this(), room, state = held->state](redis_reply reply) {
            if (!reply.is_integer() || reply.integer() < 0) return;  // the seed below says the room is gone
            self->hub_.apply_remote_state(room, static_cast<std::uint64_t>(reply.integer()), state, true);
        });
    }
    seed_of(room, [self = shared_from_this(), room, reset, held = *held](std::optional<room_seed> seed) {
        if (!seed) return;
        if (!seed->gen) return self->room_gone(room);
        // A key change said on the channel during the gap was not heard: the generation
        // read now closes the pages still on the keys it withdrew.
        if (seed->gen) self->hub_.learn_generation(room, *seed->gen);
        self->hub_.replace_remote_presence(room, std::move(seed->remote));
        if (reset && held.control_here) return;
        if (seed->state) self->hub_.apply_remote_state(room, seed->version, seed->state, reset);
        // Redis lost the room's state: what is shown here stays, numbered from nothing.
        else if (reset) self->hub_.apply_remote_state(room, 0, held.state, true);
    });
}

void redis_relay_bus::room_gone(std::string const& room) {
    // Its pages close with 4401 as on a revoked key; the room leaves memory with the last.
    dirty_presence_.erase(room);
    hub_.close_room(room);
}

void redis_relay_bus::on_available() {
    if (stopped_) return;
    // Alive first, so that no other instance takes this one's pages for a dead one's.
    heartbeat();
    for (auto const& room : hub_.hosted_room_ids()) {
        // A room opened while Redis was away was never subscribed.
        if (!link_->subscribed(redis_keys::channel(room))) link_->subscribe(redis_keys::channel(room));
        dirty_presence_.insert(room);
        resync(room, true);
    }
    flush_presence();
    // Against the state Redis holds now, in the order they came.
    auto waiting = std::exchange(waiting_, {});
    for (auto& [room, command] : waiting) apply_marked(room, std::move(command));
}

void redis_relay_bus::schedule_heartbeat() {
    if (stopped_) return;
    heartbeat_timer_.expires_after(options_.instance_heartbeat);
    heartbeat_timer_.async_wait([self = shared_from_this()](error_code ec) {
        if (ec || self->stopped_) return;
        self->heartbeat();
        self->schedule_heartbeat();
    });
}

void redis_relay_bus::heartbeat() {
    if (!link_->available()) return;
    std::string const lost_after = std::to_string(options_.instance_lost_after.count());
    std::string_view const keys[] = {redis_keys::instances};
    std::string_view const args[] = {link_->instance(), lost_after};
    link_->eval(heartbeat_script, keys, args, [self = shared_from_this()](redis_reply reply) {
        if (reply.failed()) return;
        std::unordered_set<std::string> alive;
        for (std::size_t i = 0; i < reply.size(); ++i)
            if (reply.at(i).text() != self->link_->instance()) alive.emplace(reply.at(i).text());
        self->alive_ = std::move(alive);
        self->hub_.forget_instances([&](std::string const& instance) { return self->alive_.contains(instance); });
    });
}

void redis_relay_bus::on_message(std::string_view channel, std::string_view payload) {
    if (!channel.starts_with(redis_keys::channel_prefix)) return;
    std::string const room(channel.substr(redis_keys::channel_prefix.size()));
    auto const newline = payload.find('\n');
    std::string_view words = payload.substr(0, newline);
    std::string_view const body = newline == std::string_view::npos ? std::string_view{} : payload.substr(newline + 1);
    std::string_view const kind = next_word(words);
    std::string const from(next_word(words));
    if (from.empty() || from == link_->instance()) return;  // our own, delivered here already

    if (kind == "S") {
        std::uint64_t version = 0;
        if (!number_from(words, version)) return;
        if (!hub_.holds(room)) return;
        if (auto state = state_from(body)) hub_.apply_remote_state(room, version, std::move(state));
    } else if (kind == "P") {
        auto const presence = presence_from(words);
        if (!presence) return;
        alive_.insert(from);
        hub_.set_remote_presence(room, from, *presence);
    } else if (kind == "C") {
        if (next_word(words) != link_->instance()) return;
        frame const command{std::make_shared<std::string const>(body), frame_kind::command};
        if (hub_.deliver_remote_command(room, command)) return;
        // The control page left on the way: the server applies what it can.
        boost::system::error_code ec;
        json::value parsed = json::parse(body, ec);
        if (ec || !parsed.is_object() || !parsed.as_object().contains("command") ||
            !parsed.as_object().at("command").is_object())
            return;
        apply_marked(std::string(room), {std::move(parsed.as_object().at("command").as_object()), now_ms(), next_mark()});
    } else if (kind == "K") {
        hub_.revoke_local(room);
    }
}

}  // namespace corvela
