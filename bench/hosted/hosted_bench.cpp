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
//   corvela_hosted_bench --rooms 1000 --outputs 5 --rate 2 --duration 30
//   corvela_hosted_bench --rooms 2000 --instances 3 --redis --client-threads 4

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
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

// Every page comes from loopback here.
void start_server(server_process& server, settings const& config, std::string const& redis_url) {
    std::size_t const pages = static_cast<std::size_t>(config.rooms) * static_cast<std::size_t>(config.outputs + 1);
    std::vector<std::string> args{"--hosted", "--rooms-per-hour", std::to_string(config.rooms + 1),
                                  "--connections-per-address", std::to_string(pages + 64)};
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
                "[--instances N --redis] [--redis-server PATH]")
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
        .parse(argc, argv);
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
        return run(config);
    });
}
