// Hosted benchmark: N rooms on one corvela-server --hosted, each with one control page
// publishing live states (about 3 KB) at a steady rate to its own output pages, joined
// with the room's keys as the pages join. Measures publish-to-receive latency and the
// server's resident memory: started, with the rooms created but no page connected, with
// every page connected but silent, under load, and after every page has left; the pages
// come back for further cycles, so memory kept for reuse shows apart from memory that
// grows. Each output checks that it only ever receives its own room's states.
//
// With --instances N (and --redis, which starts a redis-server of its own) the rooms are
// served by N instances on one Redis: each room's control page is on one instance and its
// outputs are spread over all of them, so that latencies are told apart for outputs on the
// control page's instance and outputs one Redis hop away; CPU is measured per instance
// and for Redis.
//
// With --soak-minutes N the pages stay for N minutes instead of cycles, under churn and
// uploads up to the rooms' media share, and the end says whether states, memory and
// descriptors held (see the soak below).
//
//   corvela_hosted_bench --rooms 1000 --outputs 5 --rate 2 --duration 30
//   corvela_hosted_bench --rooms 2000 --instances 3 --redis --client-threads 4
//   corvela_hosted_bench --rooms 1000 --outputs 5 --rate 2 --soak-minutes 60

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

namespace {

using namespace corvela::bench;

clock_type::time_point const epoch = clock_type::now();

std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - epoch).count();
}

struct settings {
    int rooms = 1000;
    int outputs = 5;
    double rate = 2;
    double duration_s = 30;
    double warmup_s = 5;
    int cycles = 2;
    int client_threads = 2;
    int server_threads = 0;  // 0: the server's default
    int instances = 1;
    bool redis = false;
    std::string server = CORVELA_SERVER_BINARY;
    std::string redis_server = "/usr/bin/redis-server";
    // The soak (--soak-minutes): one instance, no cycles.
    double soak_minutes = 0;
    double soak_warmup_s = 60;
    int churn_outputs_percent = 10;
    int churn_controls = 10;
    double new_rooms_per_minute = 4;
    int upload_rooms = 2;  // rooms uploading at a time, one after another each
    double upload_interval_s = 3;
    int upload_kib = 1536;
    int room_media_limit_mb = 8;
    int media_limit_mb = 4;
};

std::uint16_t free_port() {
    net::io_context io;
    tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// A redis-server of the bench's own, on a free loopback port, saving nothing.
struct redis_process {
    pid_t pid = -1;
    std::uint16_t port = 0;
    fs::path dir;

    ~redis_process() { stop(); }

    void start(settings const& config) {
        dir = make_temp_dir("corvela-bench-redis");
        port = free_port();
        int const log = open((dir / "redis.log").c_str(), O_WRONLY | O_CREAT, 0600);
        pid = spawn_process({config.redis_server, "--port", std::to_string(port), "--bind", "127.0.0.1", "--dir",
                             dir.string(), "--save", "", "--appendonly", "no", "--maxclients", "1000"},
                            log);
        close(log);
        // Ready once it accepts a connection.
        for (int i = 0; i < 200; ++i) {
            net::io_context io;
            tcp::socket socket(io);
            error_code ec;
            socket.connect({net::ip::make_address("127.0.0.1"), port}, ec);
            if (!ec) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("redis-server did not start");
    }

    void stop() {
        stop_process(pid);
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// Every page comes from loopback here. `later_rooms`: rooms made once the pages are in
// (the soak's), which the creation limit and the connections must allow too.
void start_server(server_process& server, settings const& config, std::string const& redis_url, int later_rooms = 0,
                  std::vector<std::string> const& extra_args = {}) {
    std::size_t const pages =
        static_cast<std::size_t>(config.rooms + later_rooms) * static_cast<std::size_t>(config.outputs + 1);
    std::vector<std::string> args{"--hosted", "--rooms-per-hour", std::to_string(config.rooms + later_rooms + 1),
                                  "--connections-per-address", std::to_string(pages + 64)};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    if (!redis_url.empty()) {
        args.push_back("--redis");
        args.push_back(redis_url);
    }
    if (config.server_threads > 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(config.server_threads));
    }
    server.start(config.server, "corvela-hosted-bench", args);
}

// ---------------------------------------------------------------- rooms

struct room_keys {
    std::string id, control, view;
};

std::vector<room_keys> create_rooms(std::uint16_t port, int count) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint{net::ip::make_address("127.0.0.1"), port});
    std::vector<room_keys> rooms;
    for (int i = 0; i < count; ++i) {
        http::request<http::string_body> request{http::verb::post, "/api/rooms", 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        request.set(http::field::content_type, "application/json");
        request.body() = json::serialize(json::object{{"name", "Banc " + std::to_string(i)}});
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        if (response.result() != http::status::created)
            throw std::runtime_error("room " + std::to_string(i) + ": HTTP " + std::to_string(response.result_int()));
        auto const answer = json::parse(response.body()).as_object();
        auto const& keys = answer.at("keys").as_object();
        rooms.push_back({std::string(answer.at("id").as_string()), std::string(keys.at("control").as_string()),
                         std::string(keys.at("view").as_string())});
        if (!response.keep_alive()) {
            error_code ec;
            stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            stream.close();
            stream.connect(tcp::endpoint{net::ip::make_address("127.0.0.1"), port});
        }
    }
    return rooms;
}

// A realistic state of a room: a song slide on air, the next one, a 20-slide item summary;
// the room's id as the brand name, and the publish time last, filled in at each send.
std::string state_prefix(std::string const& room) {
    std::string const text = state_message(
        {.program = song_slide(3, false), .next = song_slide(4, false), .slides = 20, .index = 3, .brand = room});
    return text.substr(0, text.rfind("0}}"));  // ends with "updatedAt":
}

// ---------------------------------------------------------------- pages

struct page_stats {
    std::vector<std::uint32_t> latencies_us;        // outputs on the control page's instance
    std::vector<std::uint32_t> cross_latencies_us;  // outputs on another instance: one Redis hop more
    std::uint64_t foreign = 0;  // states of another room
    std::uint64_t skipped = 0;  // sends skipped while the previous one was still being written
};

struct shared_run {
    std::atomic<std::int64_t> measure_from_us{INT64_MAX};
    std::atomic<bool> publishing{false};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
};

class page : public async_page {
public:
    page(net::io_context& io, shared_run& run, page_stats& stats, room_keys const& room, bool control,
         std::shared_ptr<std::string const> prefix, bool across = false)
        : async_page(io),
          timer_(io),
          run_(run),
          stats_(stats),
          room_(room),
          control_(control),
          across_(across),
          prefix_(std::move(prefix)) {}

    void start(tcp::endpoint endpoint) {
        join(endpoint, "/ws?room=" + room_.id,
             json::serialize(json::object{
                 {"type", "hello"}, {"role", control_ ? "control" : "output"}, {"key", control_ ? room_.control : room_.view}}));
    }

    // Control pages only: one state every period, from a phase that spreads the rooms.
    void publish_every(std::chrono::microseconds period, std::chrono::microseconds phase) {
        period_ = period;
        next_ = clock_type::now() + phase;
        arm();
    }

    void close() override {
        timer_.cancel();
        async_page::close();
    }

private:
    std::shared_ptr<page> self() { return std::static_pointer_cast<page>(shared_from_this()); }

    void on_failed(char const* what, error_code ec) override {
        if (++run_.failed <= 5) std::cerr << what << ": " << ec.message() << "\n";
    }

    void on_joined() override { ++run_.joined; }

    void arm() {
        timer_.expires_at(next_);
        timer_.async_wait([self = self()](error_code ec) {
            if (ec || !self->run_.publishing.load(std::memory_order_relaxed)) return;
            self->next_ += self->period_;
            self->send_state();
            self->arm();
        });
    }

    void send_state() {
        if (writing_) return ++stats_.skipped, void();
        writing_ = true;
        out_ = *prefix_;
        out_ += std::to_string(now_us());
        out_ += "}}";
        ws_.async_write(net::buffer(out_), [self = self()](error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) self->on_failed("state", ec);
        });
    }

    void on_message(std::string_view text) override {
        if (control_) return;
        std::int64_t const arrived = now_us();
        auto const stamp = state_stamp(text);
        if (!stamp || *stamp < run_.measure_from_us.load(std::memory_order_relaxed)) return;
        if (text.find(R"("name":")" + room_.id + '"') == std::string_view::npos) return ++stats_.foreign, void();
        auto& into = across_ ? stats_.cross_latencies_us : stats_.latencies_us;
        into.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(0, arrived - *stamp)));
    }

    net::steady_timer timer_;
    shared_run& run_;
    page_stats& stats_;
    room_keys const& room_;
    bool control_;
    bool across_;
    std::shared_ptr<std::string const> prefix_;
    std::string out_;
    bool writing_ = false;
    std::chrono::microseconds period_{};
    clock_type::time_point next_;
};

void settle(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

settings parse(int argc, char** argv) {
    settings s;
    option_list("usage: corvela_hosted_bench [--rooms 1000] [--outputs 5] [--rate 2] [--duration 30] "
                "[--warmup 5] [--cycles 2] [--client-threads 2] [--server-threads N] [--server PATH] "
                "[--instances N --redis] [--redis-server PATH] "
                "[--soak-minutes N [--soak-warmup 60] [--churn-outputs 10] [--churn-controls 10] "
                "[--new-rooms-per-minute 4] [--upload-rooms 2] [--upload-interval 3] [--upload-kib 1536] "
                "[--room-media-limit-mb 8] [--media-limit-mb 4]]")
        .add("--rooms", s.rooms)
        .add("--outputs", s.outputs)
        .add("--rate", s.rate)
        .add("--duration", s.duration_s)
        .add("--warmup", s.warmup_s)
        .add("--cycles", s.cycles)
        .add("--client-threads", s.client_threads)
        .add("--server-threads", s.server_threads)
        .add("--server", s.server)
        .add("--instances", s.instances)
        .flag("--redis", s.redis)
        .add("--redis-server", s.redis_server)
        .add("--soak-minutes", s.soak_minutes)
        .add("--soak-warmup", s.soak_warmup_s)
        .add("--churn-outputs", s.churn_outputs_percent)
        .add("--churn-controls", s.churn_controls)
        .add("--new-rooms-per-minute", s.new_rooms_per_minute)
        .add("--upload-rooms", s.upload_rooms)
        .add("--upload-interval", s.upload_interval_s)
        .add("--upload-kib", s.upload_kib)
        .add("--room-media-limit-mb", s.room_media_limit_mb)
        .add("--media-limit-mb", s.media_limit_mb)
        .parse(argc, argv);
    if (s.soak_minutes > 0 && (s.instances != 1 || s.redis))
        throw std::runtime_error("--soak-minutes runs one instance, without Redis");
    if (s.soak_minutes > 0 && (s.churn_outputs_percent < 0 || s.churn_outputs_percent > 100 || s.churn_controls < 0 ||
                               s.new_rooms_per_minute < 0 || s.upload_rooms < 0 || s.upload_interval_s <= 0 ||
                               s.upload_kib < 1 || s.room_media_limit_mb < 1 || s.media_limit_mb < 1))
        throw std::runtime_error("churn 0 to 100 %, counts ≥ 0, upload interval > 0, sizes and limits ≥ 1");
    if (s.instances < 1 || (s.instances > 1 && !s.redis))
        throw std::runtime_error("--instances N needs --redis: only Redis shares rooms between instances");
    if (s.rooms < 1 || s.outputs < 0 || s.rate <= 0 || s.cycles < 0)
        throw std::runtime_error("rooms ≥ 1, outputs ≥ 0, rate > 0, cycles ≥ 0 (0: the rooms are only created)");
    return s;
}

struct cycle_result {
    std::vector<std::uint32_t> latencies_us;
    std::vector<std::uint32_t> cross_latencies_us;
    std::vector<double> cpu_percent;  // per instance, of one core, over the measured time
    double redis_cpu_percent = -1;
    std::uint64_t foreign = 0, skipped = 0;
    double measured_s = 0;
    long rss_joined = 0, rss_peak = 0, rss_left = 0;
};

using servers = std::vector<std::unique_ptr<server_process>>;

long total_rss_kib(servers const& all) {
    long total = 0;
    for (auto const& server : all) total += server->rss_kib();
    return total;
}

// Every page joins, the control pages publish for the warm-up and the measured time,
// then every page leaves. Room r's control page is on instance r mod N and its output o
// on instance (r + o) mod N, so that with several instances most outputs are elsewhere.
cycle_result run_cycle(settings const& config, servers const& all, redis_process const* redis,
                       std::vector<room_keys> const& rooms) {
    auto const instances = all.size();
    auto endpoint_of = [&](std::size_t instance) {
        return all[instance % instances]->endpoint();
    };
    shared_run run;
    int const threads = std::max(1, config.client_threads);
    std::vector<page_stats> stats(static_cast<std::size_t>(threads));
    client_threads contexts(threads);

    // A room's pages share one client thread.
    std::vector<std::shared_ptr<page>> controls;
    std::vector<std::vector<std::shared_ptr<page>>> by_thread(contexts.size());
    int const pages = config.rooms * (config.outputs + 1);
    for (int r = 0; r < config.rooms; ++r) {
        auto const t = static_cast<std::size_t>(r % threads);
        auto const& keys = rooms[static_cast<std::size_t>(r)];
        auto prefix = std::make_shared<std::string const>(state_prefix(keys.id));
        auto const control_at = static_cast<std::size_t>(r) % instances;
        for (int o = 0; o <= config.outputs; ++o) {
            auto const at = (static_cast<std::size_t>(r) + static_cast<std::size_t>(o)) % instances;
            auto p = std::make_shared<page>(contexts[t], run, stats[t], keys, o == 0, prefix, at != control_at);
            net::post(contexts[t], [p, endpoint = endpoint_of(at)] { p->start(endpoint); });
            if (o == 0) controls.push_back(p);
            by_thread[t].push_back(p);
        }
        if (r % 100 == 99) settle(std::chrono::milliseconds(20));  // joins paced a little, as pages open
    }
    wait_until([&] { return run.joined.load() + run.failed.load() >= pages; }, std::chrono::seconds(90),
               std::chrono::milliseconds(20));
    if (run.joined.load() < pages) throw std::runtime_error(std::to_string(pages - run.joined.load()) + " pages did not join");
    settle(std::chrono::milliseconds(1500));  // presence passes

    cycle_result result;
    result.rss_joined = total_rss_kib(all);
    auto const period = std::chrono::microseconds(static_cast<std::int64_t>(1e6 / config.rate));
    run.publishing = true;
    for (std::size_t r = 0; r < controls.size(); ++r) {
        auto const phase = std::chrono::microseconds(period.count() * static_cast<std::int64_t>(r) /
                                                     static_cast<std::int64_t>(controls.size()));
        net::post(contexts[r % contexts.size()], [p = controls[r], period, phase] { p->publish_every(period, phase); });
    }
    settle(std::chrono::milliseconds(static_cast<int>(config.warmup_s * 1000)));
    run.measure_from_us = now_us();
    auto const measure_start = clock_type::now();
    std::vector<double> cpu_before;
    for (auto const& server : all) cpu_before.push_back(server->cpu_seconds());
    double const redis_before = redis ? cpu_seconds(redis->pid) : 0;
    while (clock_type::now() - measure_start < std::chrono::duration<double>(config.duration_s)) {
        settle(std::chrono::milliseconds(1000));
        result.rss_peak = std::max(result.rss_peak, total_rss_kib(all));
    }
    result.measured_s = std::chrono::duration<double>(clock_type::now() - measure_start).count();
    for (std::size_t i = 0; i < all.size(); ++i)
        result.cpu_percent.push_back(100 * (all[i]->cpu_seconds() - cpu_before[i]) / result.measured_s);
    if (redis) result.redis_cpu_percent = 100 * (cpu_seconds(redis->pid) - redis_before) / result.measured_s;
    run.publishing = false;
    settle(std::chrono::milliseconds(1000));  // the last states arrive

    for (std::size_t t = 0; t < contexts.size(); ++t)
        net::post(contexts[t], [&, t] {
            for (auto& p : by_thread[t]) p->close();
        });
    contexts.stop();
    settle(std::chrono::milliseconds(1500));
    result.rss_left = total_rss_kib(all);

    for (auto& s : stats) {
        result.latencies_us.insert(result.latencies_us.end(), s.latencies_us.begin(), s.latencies_us.end());
        result.cross_latencies_us.insert(result.cross_latencies_us.end(), s.cross_latencies_us.begin(),
                                         s.cross_latencies_us.end());
        result.foreign += s.foreign;
        result.skipped += s.skipped;
    }
    std::sort(result.latencies_us.begin(), result.latencies_us.end());
    std::sort(result.cross_latencies_us.begin(), result.cross_latencies_us.end());
    return result;
}

// ---------------------------------------------------------------- soak
//
// One server for --soak-minutes under the full load, with churn: a share of the outputs
// leave and come back all the time, a few rooms' control pages reconnect, a few rooms are
// made each minute and join, and a few rooms upload media until their share is full.
// Every 10 s a line gives the server's resident memory and open descriptors; the end
// checks the outputs' states, the uploads' answers, memory and descriptors.

struct soak_totals {
    std::atomic<bool> publishing{false};
    std::atomic<bool> churning{false};  // from once every page has joined
    std::atomic<bool> ending{false};  // pages closed for good: none comes back
    std::atomic<bool> done{false};    // room making and uploads stop
    std::atomic<std::int64_t> slots{0};   // pages that should be joined
    std::atomic<std::int64_t> joined{0};  // pages joined now
    std::atomic<std::int64_t> delivered{0};
    std::atomic<std::int64_t> output_rejoins{0}, control_rejoins{0};
    std::atomic<std::int64_t> rooms_made{0};
    std::atomic<std::int64_t> uploads_stored{0}, uploads_refused{0}, rooms_filled{0};
    std::atomic<std::int64_t> failures{0};  // anything that went wrong, whatever it was
};

void count_failure(soak_totals& totals, std::string const& what) {
    if (totals.failures.fetch_add(1) < 20) std::cerr << what << "\n";
}

class soak_page;
struct soak_room;

// A page's place in its room for the whole run, while the page itself may leave and come
// back, a new connection each time. Touched only on its room's client thread.
struct soak_slot {
    soak_room* room = nullptr;
    bool control = false;
    std::int64_t number = 0;  // spreads the churn times over the slots
    bool churns = false;
    std::unique_ptr<net::steady_timer> timer;  // the stay, then the time away
    std::shared_ptr<soak_page> page;
    bool connected = false;
    bool ever_left = false;
    // Outputs: over every connection of the slot.
    std::int64_t last = -1;  // the newest stamp seen
    std::int64_t received = 0;
    std::int64_t out_of_order = 0, foreign = 0;
};

struct soak_room {
    room_keys keys;
    std::shared_ptr<std::string const> prefix;
    net::io_context* io = nullptr;
    tcp::endpoint endpoint;
    bool made_before = true;  // made before the pages joined, rather than during the soak
    soak_slot control;
    std::vector<soak_slot> outputs;
    std::int64_t sent = 0;  // states whose write completed
    std::int64_t last_sent = -1;
};

// A churning output stays 10 to 30 s and is away 1 to 3 s; a control page stays 30 to
// 45 s and is away 2 s, as a control room whose network drops now and then.
std::chrono::milliseconds stay_of(soak_slot const& slot) {
    return std::chrono::seconds(slot.control ? 30 + slot.number % 16 : 10 + (slot.number * 7) % 21);
}
std::chrono::milliseconds away_of(soak_slot const& slot) {
    return std::chrono::milliseconds(slot.control ? 2000 : 1000 + (slot.number % 3) * 1000);
}
constexpr double longest_output_round_s = 33, longest_control_round_s = 47;

void slot_join(soak_slot& slot, soak_totals& totals, std::chrono::microseconds period);

// The stamp of a state or of the state a welcome carries (updatedAt is last in both).
std::optional<std::int64_t> carried_stamp(std::string_view text) {
    if (!text.starts_with(R"({"type":"state")") && !text.starts_with(R"({"type":"welcome")")) return std::nullopt;
    return last_stamp(text);
}

class soak_page : public async_page {
public:
    soak_page(net::io_context& io, soak_totals& totals, soak_slot& slot, std::chrono::microseconds period)
        : async_page(io), timer_(io), totals_(totals), slot_(slot), period_(period) {
        // A close that the server never answers ends anyway, and the slot comes back.
        ws_.set_option(websocket::stream_base::timeout{std::chrono::seconds(30), websocket::stream_base::none(), false});
    }

    void start() {
        auto const& room = *slot_.room;
        join(room.endpoint, "/ws?room=" + room.keys.id,
             json::serialize(json::object{{"type", "hello"},
                                          {"role", slot_.control ? "control" : "output"},
                                          {"key", slot_.control ? room.keys.control : room.keys.view}}));
    }

    // Control pages: one state every period from `phase` on.
    void publish(std::chrono::microseconds phase) {
        publishing_ = true;
        next_ = clock_type::now() + phase;
        arm();
    }
    bool publishing() const { return publishing_; }

    // With a close frame, as a closed tab, or without, as a phone that sleeps.
    void leave(bool graceful) {
        leaving_ = true;
        timer_.cancel();
        if (!graceful) return async_page::close();
        ws_.async_close(websocket::close_code::going_away, [self = self()](error_code) {});
    }

private:
    std::shared_ptr<soak_page> self() { return std::static_pointer_cast<soak_page>(shared_from_this()); }

    void on_joined() override;
    void on_ended(error_code ec) override;

    void on_failed(char const* step, error_code ec) override {
        if (!leaving_) count_failure(totals_, std::string("page ") + step + ": " + ec.message());
    }

    void arm() {
        timer_.expires_at(next_);
        timer_.async_wait([self = self()](error_code ec) {
            if (ec || self->leaving_ || !self->totals_.publishing.load(std::memory_order_relaxed)) return;
            self->next_ += self->period_;
            self->send_state();
            self->arm();
        });
    }

    void send_state() {
        if (writing_) return;  // the previous one is still being written: this one is left out
        writing_ = true;
        std::int64_t const stamp = now_us();
        out_ = *slot_.room->prefix;
        out_ += std::to_string(stamp);
        out_ += "}}";
        ws_.async_write(net::buffer(out_), [self = self(), stamp](error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) {
                if (!self->leaving_) count_failure(self->totals_, "state: " + ec.message());
                return;
            }
            ++self->slot_.room->sent;
            self->slot_.room->last_sent = stamp;
        });
    }

    // Outputs: every state in order, each connection's welcome no older than what the slot
    // saw before, and none of another room. The server's start state (before the room's
    // first one) is neither.
    void on_message(std::string_view text) override {
        if (slot_.control) return;
        auto const stamp = carried_stamp(text);
        if (!stamp) return;
        bool const welcome = text.starts_with(R"({"type":"welcome")");
        if (text.find(R"("name":")" + slot_.room->keys.id + '"') == std::string_view::npos) {
            if (text.find(R"("name":"Corvela")") == std::string_view::npos) ++slot_.foreign;
            return;
        }
        if (welcome ? *stamp < slot_.last : *stamp <= slot_.last) ++slot_.out_of_order;
        slot_.last = std::max(slot_.last, *stamp);
        if (welcome) return;
        ++slot_.received;
        totals_.delivered.fetch_add(1, std::memory_order_relaxed);
    }

    net::steady_timer timer_;
    soak_totals& totals_;
    soak_slot& slot_;
    std::chrono::microseconds period_;
    std::string out_;
    bool writing_ = false;
    bool leaving_ = false;
    bool publishing_ = false;
    clock_type::time_point next_;
};

// A phase within the period for a page that starts publishing on its own.
std::chrono::microseconds phase_of(soak_slot const& slot, std::chrono::microseconds period) {
    return std::chrono::microseconds(period.count() * ((slot.number * 7919) % 1000) / 1000);
}

// A churning slot's page leaves once its stay is over.
void arm_stay(soak_slot& slot, soak_totals& totals) {
    if (!slot.churns || !totals.churning || !slot.connected) return;
    slot.timer->expires_after(stay_of(slot));
    slot.timer->async_wait([&slot, &totals, page = slot.page](error_code ec) {
        if (ec || !totals.churning || totals.ending || slot.page != page) return;
        slot.ever_left = true;
        page->leave(!slot.control && slot.number % 2 == 0);
    });
}

void soak_page::on_joined() {
    slot_.connected = true;
    ++totals_.joined;
    // A control page that comes back, or one of a room made during the soak, publishes at once.
    if (slot_.control && totals_.publishing) publish(phase_of(slot_, period_));
    arm_stay(slot_, totals_);
}

void soak_page::on_ended(error_code ec) {
    if (slot_.connected) {
        slot_.connected = false;
        --totals_.joined;
    }
    if (!leaving_) return count_failure(totals_, "page lost: " + ec.message());
    if (totals_.ending) return;
    slot_.timer->expires_after(away_of(slot_));
    slot_.timer->async_wait([&slot = slot_, &totals = totals_, period = period_](error_code ec) {
        if (ec || totals.ending) return;
        ++(slot.control ? totals.control_rejoins : totals.output_rejoins);
        slot_join(slot, totals, period);
    });
}

void slot_join(soak_slot& slot, soak_totals& totals, std::chrono::microseconds period) {
    slot.page = std::make_shared<soak_page>(*slot.room->io, totals, slot, period);
    slot.page->start();
}

// Uploads through the room's own route, with the control key, a PNG of `size` bytes. Sent
// with "Expect: 100-continue", so a refusal before the body is read is told apart from a
// connection that drops. The status and the answer's body.
std::pair<http::status, std::string> upload_media(net::io_context& io, std::uint16_t port, room_keys const& room,
                                                  std::size_t size) {
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(tcp::endpoint{net::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> request{http::verb::post, "/api/r/" + room.id + "/media", 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    request.set(http::field::content_type, "image/png");
    request.set(http::field::authorization, "Bearer " + room.control);
    request.set(http::field::expect, "100-continue");
    request.keep_alive(false);
    std::string body(size, '\0');
    std::string_view const signature = "\x89PNG\r\n\x1a\n";
    body.replace(0, std::min(size, signature.size()), signature.substr(0, std::min(size, signature.size())));
    request.body() = std::move(body);
    request.prepare_payload();
    http::request_serializer<http::string_body> serializer{request};
    http::write_header(stream, serializer);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    if (response.result() == http::status::continue_) {
        http::write(stream, serializer);
        response = {};
        http::read(stream, buffer, response);
    }
    error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    return {response.result(), response.body()};
}

struct upload_plan {
    std::uint64_t room_limit;  // --room-media-limit-mb
    std::uint64_t file_limit;  // --media-limit-mb
    std::uint64_t piece;
    std::chrono::milliseconds interval;
};

// Fills rooms first, first + step, … in turn: pieces while they fit, then what is left of
// the share (an exact fit), then a piece and a small file that must both be refused. The
// answer each must get follows from the bytes stored so far; any other answer, or none,
// is a failure.
void upload_loop(std::uint16_t port, std::vector<room_keys> const& rooms, std::size_t first, std::size_t step,
                 upload_plan const& plan, soak_totals& totals) {
    net::io_context io;
    auto next = clock_type::now() + plan.interval * static_cast<long>(first) / static_cast<long>(step);
    for (std::size_t r = first; r < rooms.size() && !totals.done; r += step) {
        std::vector<std::uint64_t> sizes;
        std::uint64_t planned = 0;
        while (planned + plan.piece <= plan.room_limit) sizes.push_back(plan.piece), planned += plan.piece;
        if (planned < plan.room_limit) sizes.push_back(plan.room_limit - planned);
        sizes.push_back(plan.piece);
        sizes.push_back(1024);
        std::uint64_t used = 0;
        bool finished = true;
        for (auto const size : sizes) {
            while (clock_type::now() < next && !totals.done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (totals.done) {
                finished = false;
                break;
            }
            next += plan.interval;
            bool const fits = used + size <= plan.room_limit && size <= plan.file_limit;
            auto const expected = fits ? http::status::ok : http::status::payload_too_large;
            std::string const what = "upload of " + std::to_string(size) + " bytes to room " + rooms[r].id + " (" +
                                     std::to_string(used) + " stored): ";
            try {
                auto const [status, body] = upload_media(io, port, rooms[r], static_cast<std::size_t>(size));
                if (status != expected) {
                    count_failure(totals, what + "HTTP " + std::to_string(static_cast<int>(status)) + ", expected " +
                                              std::to_string(static_cast<int>(expected)) + ": " + body.substr(0, 200));
                } else if (fits) {
                    if (body.find(R"("url":"/media/)" + rooms[r].id + "/") == std::string::npos)
                        count_failure(totals, what + "stored, but the answer names no file of the room: " + body);
                    used += size;
                    ++totals.uploads_stored;
                } else {
                    ++totals.uploads_refused;
                }
            } catch (std::exception const& e) {
                count_failure(totals, what + e.what());
            }
        }
        if (finished) ++totals.rooms_filled;
    }
}

struct soak_sample {
    double at_s;
    long rss_kib;
    long descriptors;
    std::int64_t pages;
};

int run_soak(settings const& config) {
    auto const period = std::chrono::microseconds(static_cast<std::int64_t>(1e6 / config.rate));
    // Memory and descriptors settle once every kind of churn has gone round once.
    double warmup_s = config.soak_warmup_s;
    if (config.churn_outputs_percent > 0) warmup_s = std::max(warmup_s, longest_output_round_s);
    if (config.churn_controls > 0) warmup_s = std::max(warmup_s, longest_control_round_s);
    double const run_s = warmup_s + config.soak_minutes * 60;
    int const later_rooms = static_cast<int>(std::ceil(config.new_rooms_per_minute * run_s / 60)) + 1;
    auto const mib = [](int mb) { return static_cast<std::uint64_t>(mb) * 1024 * 1024; };
    upload_plan const plan{mib(config.room_media_limit_mb), mib(config.media_limit_mb),
                           static_cast<std::uint64_t>(config.upload_kib) * 1024,
                           std::chrono::milliseconds(static_cast<long>(config.upload_interval_s * 1000))};

    server_process server;
    // Churning pages may meet their previous connection still open: 20 rooms' pages spare.
    start_server(server, config, "", later_rooms + 20,
                 {"--room-media-limit-mb", std::to_string(config.room_media_limit_mb), "--media-limit-mb",
                  std::to_string(config.media_limit_mb)});
    settle(std::chrono::milliseconds(300));
    auto const made_before = create_rooms(server.port(), config.rooms);
    settle(std::chrono::milliseconds(300));
    soak_sample const no_page{0, server.rss_kib(), server.descriptors(), 0};

    std::printf("soak: %d rooms × (1 control + %d outputs), %.1f states/s per room, %.1f min after %.0f s warm-up\n",
                config.rooms, config.outputs, config.rate, config.soak_minutes, warmup_s);
    std::printf("churn: %d %% of the outputs leave and come back, %d rooms' control pages reconnect, "
                "%.1f rooms made per minute\n",
                config.churn_outputs_percent, config.churn_controls, config.new_rooms_per_minute);
    std::printf("uploads: %d rooms at a time, one every %.1f s each, %d KiB pieces; %d MB per room, %d MB per file\n",
                config.upload_rooms, config.upload_interval_s, config.upload_kib, config.room_media_limit_mb,
                config.media_limit_mb);
    std::printf("server pid %d; rooms made, no page: RSS %ld KiB, %ld descriptors\n", server.pid(), no_page.rss_kib,
                no_page.descriptors);
    std::fflush(stdout);

    soak_totals totals;
    int const threads = std::max(1, config.client_threads);
    client_threads contexts(threads);
    std::mutex rooms_mutex;
    std::vector<std::unique_ptr<soak_room>> rooms;
    std::atomic<std::int64_t> next_number{0};
    int const control_stride = config.churn_controls > 0 ? std::max(1, config.rooms / config.churn_controls) : 0;
    // Halted before the rooms go, since their handlers point into them.
    struct halt_first {
        client_threads& contexts;
        ~halt_first() { contexts.halt(); }
    } const halt{contexts};

    // Made on this thread, joined on the room's client thread.
    auto add_room = [&](room_keys keys, bool before, int index) {
        auto room = std::make_unique<soak_room>();
        room->keys = std::move(keys);
        room->prefix = std::make_shared<std::string const>(state_prefix(room->keys.id));
        room->io = &contexts[static_cast<std::size_t>(index % threads)];
        room->endpoint = server.endpoint();
        room->made_before = before;
        auto fill = [&](soak_slot& slot, bool control) {
            slot.room = room.get();
            slot.control = control;
            slot.number = next_number++;
            slot.timer = std::make_unique<net::steady_timer>(*room->io);
        };
        fill(room->control, true);
        room->control.churns = before && control_stride > 0 && index % control_stride == 0 &&
                               index / control_stride < config.churn_controls;
        room->outputs.resize(static_cast<std::size_t>(config.outputs));
        for (auto& output : room->outputs) {
            fill(output, false);
            output.churns = (output.number * 37) % 100 < config.churn_outputs_percent;
        }
        totals.slots += config.outputs + 1;
        soak_room* const at = room.get();
        {
            std::lock_guard lock(rooms_mutex);
            rooms.push_back(std::move(room));
        }
        net::post(*at->io, [at, &totals, period] {
            for (auto& output : at->outputs) slot_join(output, totals, period);
            slot_join(at->control, totals, period);
        });
    };
    for (std::size_t r = 0; r < made_before.size(); ++r) {
        add_room(made_before[r], true, static_cast<int>(r));
        if (r % 100 == 99) settle(std::chrono::milliseconds(20));  // joins paced a little, as pages open
    }
    wait_until([&] { return totals.joined.load() + totals.failures.load() >= totals.slots.load(); },
               std::chrono::seconds(90), std::chrono::milliseconds(20));
    if (totals.joined < totals.slots)
        throw std::runtime_error(std::to_string(totals.slots - totals.joined) + " pages did not join");
    settle(std::chrono::milliseconds(1500));  // presence passes
    // What a page costs, so that the pages of the rooms made during the soak are allowed for.
    long const rss_joined = server.rss_kib();
    double const kib_per_page =
        static_cast<double>(rss_joined - no_page.rss_kib) / static_cast<double>(totals.slots.load());
    std::printf("every page joined, silent: RSS %ld KiB, %.2f KiB per page\n", rss_joined, kib_per_page);

    // The rooms' phases spread over the period, as in the cycles; the churn starts with them.
    totals.publishing = true;
    totals.churning = true;
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        auto const phase = std::chrono::microseconds(period.count() * static_cast<std::int64_t>(r) /
                                                     static_cast<std::int64_t>(rooms.size()));
        net::post(*rooms[r]->io, [room = rooms[r].get(), phase, &totals] {
            if (!room->control.page->publishing()) room->control.page->publish(phase);
            arm_stay(room->control, totals);
            for (auto& output : room->outputs) arm_stay(output, totals);
        });
    }

    std::vector<std::thread> traffic;
    if (config.new_rooms_per_minute > 0)
        traffic.emplace_back([&] {
            auto const every = std::chrono::duration_cast<clock_type::duration>(
                std::chrono::duration<double>(60 / config.new_rooms_per_minute));
            auto next = clock_type::now() + every;
            for (int index = config.rooms; !totals.done; ++index) {
                while (clock_type::now() < next && !totals.done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (totals.done) break;
                next += every;
                try {
                    add_room(create_rooms(server.port(), 1).front(), false, index);
                    ++totals.rooms_made;
                } catch (std::exception const& e) {
                    count_failure(totals, std::string("room making: ") + e.what());
                }
            }
        });
    for (int u = 0; u < config.upload_rooms; ++u)
        traffic.emplace_back(upload_loop, server.port(), std::cref(made_before), static_cast<std::size_t>(u),
                             static_cast<std::size_t>(config.upload_rooms), std::cref(plan), std::ref(totals));

    auto const start = clock_type::now();
    auto const since_start = [&] { return std::chrono::duration<double>(clock_type::now() - start).count(); };
    auto const end = start + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(run_s));
    std::vector<soak_sample> samples;
    std::optional<soak_sample> after_warmup;
    std::int64_t delivered_before = 0;
    std::printf("%7s %10s %6s %6s %10s %7s %8s %8s %6s %7s %7s %8s\n", "t s", "rss KiB", "fds", "pages", "states",
                "per s", "out back", "ctl back", "rooms+", "stored", "413", "failures");
    for (auto next_sample = start + std::chrono::seconds(10); next_sample <= end && server.alive();
         next_sample += std::chrono::seconds(10)) {
        std::this_thread::sleep_until(next_sample);
        soak_sample const now{since_start(), server.rss_kib(), server.descriptors(), totals.joined.load()};
        samples.push_back(now);
        std::int64_t const delivered = totals.delivered;
        bool const first_after_warmup = !after_warmup && now.at_s >= warmup_s;
        if (first_after_warmup) after_warmup = now;
        std::printf("%7.0f %10ld %6ld %6lld %10lld %7.0f %8lld %8lld %6lld %7lld %7lld %8lld%s\n", now.at_s, now.rss_kib,
                    now.descriptors, static_cast<long long>(now.pages), static_cast<long long>(delivered),
                    static_cast<double>(delivered - delivered_before) / 10,
                    static_cast<long long>(totals.output_rejoins.load()),
                    static_cast<long long>(totals.control_rejoins.load()),
                    static_cast<long long>(totals.rooms_made.load()),
                    static_cast<long long>(totals.uploads_stored.load()),
                    static_cast<long long>(totals.uploads_refused.load()),
                    static_cast<long long>(totals.failures.load()), first_after_warmup ? "  ← after warm-up" : "");
        std::fflush(stdout);
        delivered_before = delivered;
    }
    bool const server_lived = server.alive();

    // The end: no more churn, every page back, a few more states from every room, then
    // every page leaves for good.
    totals.churning = false;
    totals.done = true;
    for (auto& t : traffic) t.join();
    bool const all_back = wait_until([&] { return totals.joined.load() >= totals.slots.load(); },
                                     std::chrono::seconds(30), std::chrono::milliseconds(50));
    settle(std::max(std::chrono::milliseconds(2000), std::chrono::duration_cast<std::chrono::milliseconds>(3 * period)));
    totals.publishing = false;
    settle(std::chrono::milliseconds(2000));  // the last states arrive
    soak_sample const last{since_start(), server.rss_kib(), server.descriptors(), totals.joined.load()};
    totals.ending = true;
    for (std::size_t t = 0; t < contexts.size(); ++t)
        net::post(contexts[t], [&rooms, io = &contexts[t]] {
            auto leave = [](soak_slot& slot) {
                slot.timer->cancel();
                if (slot.page) slot.page->leave(false);
            };
            for (auto& room : rooms) {
                if (room->io != io) continue;
                leave(room->control);
                for (auto& output : room->outputs) leave(output);
            }
        });
    contexts.stop();
    settle(std::chrono::milliseconds(3000));  // the server sees every page gone, and refused bodies' lingering ends
    soak_sample const gone{since_start(), server.rss_kib(), server.descriptors(), 0};
    std::string const errors = server.standard_error();
    int const exit_code = server.stop();

    std::int64_t outputs = 0, not_on_last = 0, out_of_order = 0, foreign = 0, skipped = 0, silent_rooms = 0;
    for (auto const& room : rooms) {
        if (room->sent == 0) ++silent_rooms;
        for (auto const& output : room->outputs) {
            ++outputs;
            if (output.last != room->last_sent) ++not_on_last;
            out_of_order += output.out_of_order;
            foreign += output.foreign;
            // Joined before the first state and never away: it could have had each one.
            if (room->made_before && !output.ever_left && !room->control.ever_left)
                skipped += std::max<std::int64_t>(0, room->sent - output.received);
        }
    }
    // The soak's own end, under the full load; `last` is after the churn stopped.
    soak_sample const final_sample = samples.empty() ? last : samples.back();
    soak_sample const base = after_warmup.value_or(final_sample);
    long rss_max = last.rss_kib;
    for (auto const& s : samples) rss_max = std::max(rss_max, s.rss_kib);
    double const added_pages_kib = kib_per_page * static_cast<double>(final_sample.pages - base.pages);
    double const rss_change =
        100.0 * static_cast<double>(final_sample.rss_kib - base.rss_kib) / static_cast<double>(base.rss_kib);
    double const rss_change_beyond_pages =
        100.0 * (static_cast<double>(final_sample.rss_kib - base.rss_kib) - added_pages_kib) /
        static_cast<double>(base.rss_kib);
    bool const rss_flat = std::abs(rss_change_beyond_pages) <= 10.0;
    bool const fds_back = gone.descriptors <= no_page.descriptors;
    bool const states_ok = all_back && not_on_last == 0 && out_of_order == 0 && foreign == 0 && silent_rooms == 0;
    std::int64_t const failures = totals.failures;

    std::printf("\nserver %s, exit code %d\n", server_lived ? "ran to the end" : "DIED", exit_code);
    std::printf("rss KiB: no page %ld, after warm-up (%.0f s) %ld, end (%.0f s) %ld, max %ld, every page gone %ld; "
                "%+.1f %% since warm-up, %+.1f %% beyond the %+lld pages joined since (%.0f KiB) %s\n",
                no_page.rss_kib, base.at_s, base.rss_kib, final_sample.at_s, final_sample.rss_kib, rss_max,
                gone.rss_kib, rss_change, rss_change_beyond_pages,
                static_cast<long long>(final_sample.pages - base.pages), added_pages_kib,
                rss_flat ? "flat" : "NOT FLAT");
    std::printf("descriptors: no page %ld, after warm-up %ld (%lld pages), end %ld (%lld pages), every page gone %ld %s\n",
                no_page.descriptors, base.descriptors, static_cast<long long>(base.pages), final_sample.descriptors,
                static_cast<long long>(final_sample.pages), gone.descriptors,
                fds_back ? "back to their level" : "LEAK?");
    std::printf("states: %lld delivered to %lld outputs; %s (%lld not on their room's last state, %lld out of order, "
                "%lld from another room, %lld rooms without a state%s); %lld skipped by outputs that never left "
                "(replaced by a newer one while waiting)\n",
                static_cast<long long>(totals.delivered.load()), static_cast<long long>(outputs),
                states_ok ? "every output in order, its own room's only, ending on its room's last one"
                          : "NOT every output in order on its own room's states",
                static_cast<long long>(not_on_last), static_cast<long long>(out_of_order),
                static_cast<long long>(foreign), static_cast<long long>(silent_rooms),
                all_back ? "" : ", NOT every page came back", static_cast<long long>(skipped));
    std::printf("churn: %lld output rejoins, %lld control page rejoins, %lld rooms made during the soak\n",
                static_cast<long long>(totals.output_rejoins.load()), static_cast<long long>(totals.control_rejoins.load()),
                static_cast<long long>(totals.rooms_made.load()));
    std::printf("uploads: %lld stored, %lld refused at the room's share (413), %lld rooms filled\n",
                static_cast<long long>(totals.uploads_stored.load()), static_cast<long long>(totals.uploads_refused.load()),
                static_cast<long long>(totals.rooms_filled.load()));
    std::printf("failures: %lld\n", static_cast<long long>(failures));
    if (!errors.empty()) std::printf("server stderr (%zu bytes):\n%.2000s\n", errors.size(), errors.c_str());
    // Uploads asked for must have met both answers, or the share was never reached.
    bool const uploads_ok = config.upload_rooms == 0 || (totals.uploads_stored > 0 && totals.uploads_refused > 0);
    bool const ok = server_lived && states_ok && rss_flat && fds_back && failures == 0 && uploads_ok;
    std::printf("%s\n", ok ? "SOAK OK" : "SOAK FAILED");
    return ok ? 0 : 1;
}

int run(settings const& config) {
    redis_process redis;
    std::string redis_url;
    if (config.redis) {
        redis.start(config);
        redis_url = "redis://127.0.0.1:" + std::to_string(redis.port);
    }
    servers all;
    for (int i = 0; i < config.instances; ++i) {
        all.push_back(std::make_unique<server_process>());
        start_server(*all.back(), config, redis_url);
    }
    settle(std::chrono::milliseconds(300));
    long const rss_started = total_rss_kib(all);
    auto const created_at = clock_type::now();
    // Made on every instance in turn: a room made on one opens on all.
    std::vector<room_keys> rooms;
    for (int i = 0; i < config.instances; ++i) {
        int const share = config.rooms / config.instances + (i < config.rooms % config.instances ? 1 : 0);
        auto made = create_rooms(all[static_cast<std::size_t>(i)]->port(), share);
        rooms.insert(rooms.end(), made.begin(), made.end());
    }
    double const create_s = std::chrono::duration<double>(clock_type::now() - created_at).count();
    settle(std::chrono::milliseconds(300));
    long const rss_rooms = total_rss_kib(all);
    int const pages = config.rooms * (config.outputs + 1);

    std::printf("rooms %d × (1 control + %d outputs) = %d pages, %.1f states/s per room, %.0f s measured after %.0f s warm-up\n",
                config.rooms, config.outputs, pages, config.rate, config.duration_s, config.warmup_s);
    std::printf("%d instance(s)%s\n", config.instances, config.redis ? " on one Redis" : ", SQLite");
    std::printf("state size %zu bytes; %d rooms created in %.2f s\n", state_prefix(rooms[0].id).size() + 16,
                config.rooms, create_s);
    std::printf("server RSS KiB (all instances): started %ld, rooms created (no page) %ld: %.2f KiB per room\n",
                rss_started, rss_rooms, static_cast<double>(rss_rooms - rss_started) / config.rooms);
    std::uint64_t foreign = 0;
    for (int c = 1; c <= config.cycles; ++c) {
        auto const r = run_cycle(config, all, config.redis ? &redis : nullptr, rooms);
        auto const& l = r.latencies_us;
        auto const& x = r.cross_latencies_us;
        double const expected = config.rate * r.measured_s * config.rooms * config.outputs;
        std::printf("cycle %d: same instance: p50 %.3f ms  p99 %.3f ms  max %.3f ms (%zu states)\n", c,
                    quantile_ms(l, 0.5), quantile_ms(l, 0.99), max_ms(l), l.size());
        if (!x.empty())
            std::printf("         other instance: p50 %.3f ms  p99 %.3f ms  max %.3f ms (%zu states); the hop adds "
                        "%.3f ms at p50, %.3f ms at p99\n",
                        quantile_ms(x, 0.5), quantile_ms(x, 0.99), max_ms(x), x.size(),
                        quantile_ms(x, 0.5) - quantile_ms(l, 0.5), quantile_ms(x, 0.99) - quantile_ms(l, 0.99));
        std::vector<std::uint32_t> every(l);
        every.insert(every.end(), x.begin(), x.end());
        std::sort(every.begin(), every.end());
        std::printf("         all outputs: p50 %.3f ms  p99 %.3f ms; received %zu of ~%.0f (%.0f/s); "
                    "from another room %llu; sends skipped %llu\n",
                    quantile_ms(every, 0.5), quantile_ms(every, 0.99), every.size(), expected,
                    static_cast<double>(every.size()) / r.measured_s, static_cast<unsigned long long>(r.foreign),
                    static_cast<unsigned long long>(r.skipped));
        std::printf("         CPU (%% of one core):");
        for (std::size_t i = 0; i < r.cpu_percent.size(); ++i) std::printf(" instance %zu %.1f", i + 1, r.cpu_percent[i]);
        if (r.redis_cpu_percent >= 0) std::printf(", Redis %.1f", r.redis_cpu_percent);
        std::printf("\n");
        // Per page only on the first cycle: later ones join into memory the allocator kept.
        std::printf("         RSS KiB: pages joined %ld", r.rss_joined);
        if (c == 1) std::printf(" (%.2f KiB per page)", static_cast<double>(r.rss_joined - rss_rooms) / pages);
        std::printf(", under load peak %ld, pages gone %ld\n", r.rss_peak, r.rss_left);
        std::fflush(stdout);
        foreign += r.foreign;
    }
    for (auto& server : all) server->stop();
    redis.stop();
    return foreign == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return run_main("corvela_hosted_bench", 1, [&] {
        settings const config = parse(argc, argv);
        prepare_for_many_sockets();
        return config.soak_minutes > 0 ? run_soak(config) : run(config);
    });
}
