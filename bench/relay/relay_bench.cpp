// Relay benchmark: one control page publishes realistic live states (about 3 KB, with an
// item summary of 20 slides) at a steady rate to N output pages through a real
// corvela-server, and measures publish-to-receive latency, states delivered per second,
// and the server's CPU time and resident memory read from /proc. With --stuck, one more
// page says hello and then never reads, to show that it delays nobody.
//
//   corvela_relay_bench --outputs 10,100,1000 --rate 50 --duration 60 --stuck both

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

namespace {

using namespace corvela::bench;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
}

struct settings {
    std::vector<int> outputs{10, 100, 1000};
    int rate = 50;
    double duration_s = 10;
    double warmup_s = 2;
    enum class stuck_mode { no, yes, both } stuck = stuck_mode::both;
    int reader_threads = 10;
    int server_threads = 0;  // 0: the server's default
    std::string server = CORVELA_SERVER_BINARY;
};

// Every page comes from 127.0.0.1, so the per-address cap is raised to the run's pages.
void start_server(server_process& server, settings const& config, int pages) {
    std::vector<std::string> args{"--connections-per-address", std::to_string(pages + 64)};
    if (config.server_threads > 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(config.server_threads));
    }
    server.start(config.server, "corvela-bench", args);
}

// Pages the server closed for not reading, as its log tells.
std::size_t dropped_pages(server_process const& server) {
    std::istringstream err(server.standard_error());
    std::string line;
    std::size_t count = 0;
    while (std::getline(err, line))
        if (line.find("ne lit plus") != std::string::npos) ++count;
    return count;
}

// ---------------------------------------------------------------- states

// A realistic state: a song slide on air, the next one, and the summary of a 20-slide item.
std::string make_state(int seq, std::int64_t stamp) {
    int const index = seq % 20;
    auto slide = [](int i) { return song_slide(i, i % 3 == 1); };
    return state_message({.program = slide(index),
                          .next = index < 19 ? json::value(slide(index + 1)) : json::value(nullptr),
                          .program_at = stamp,
                          .slides = 20,
                          .index = index,
                          .updated_at = stamp});
}

// ---------------------------------------------------------------- outputs

struct shared_run {
    std::int64_t stamp_base = 0;                        // updatedAt of state 0
    std::vector<std::atomic<std::int64_t>> sent_at_ns;  // by sequence number
    std::atomic<int> measure_from{1 << 30};             // first sequence counted
    std::atomic<bool> done{false};
    explicit shared_run(std::size_t states) : sent_at_ns(states) {}
};

struct reader_stats {
    std::vector<std::uint32_t> latencies_us;
    std::uint64_t received = 0;
    std::uint64_t unmatched = 0;
};

class output_page : public async_page {
public:
    output_page(net::io_context& io, shared_run& run, reader_stats& stats, std::atomic<int>& connected)
        : async_page(io), run_(run), stats_(stats), connected_(connected) {}

private:
    void on_joined() override { ++connected_; }

    void on_message(std::string_view text) override {
        std::int64_t const arrived = now_ns();
        auto const stamp = state_stamp(text);
        if (!stamp) return;
        std::int64_t const seq = *stamp - run_.stamp_base;
        if (seq < 0 || seq >= static_cast<std::int64_t>(run_.sent_at_ns.size())) return ++stats_.unmatched, void();
        if (seq < run_.measure_from.load(std::memory_order_relaxed)) return;
        std::int64_t const sent = run_.sent_at_ns[static_cast<std::size_t>(seq)].load(std::memory_order_acquire);
        if (sent == 0) return ++stats_.unmatched, void();
        ++stats_.received;
        stats_.latencies_us.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(0, (arrived - sent) / 1000)));
    }

    shared_run& run_;
    reader_stats& stats_;
    std::atomic<int>& connected_;
};

// ---------------------------------------------------------------- one run

struct run_result {
    int outputs = 0;
    bool stuck = false;
    std::uint64_t published = 0;
    std::uint64_t received = 0;
    double p50_ms = 0, p99_ms = 0, max_ms = 0;
    double delivered_per_s = 0;
    double cpu_percent = 0;
    long rss_start_kib = 0, rss_end_kib = 0, rss_max_kib = 0;
    double measured_s = 0;
    std::size_t dropped = 0;
};

run_result run_once(settings const& config, int outputs, bool with_stuck) {
    server_process server;
    start_server(server, config, outputs + 2);
    tcp::endpoint const endpoint = server.endpoint();

    std::size_t const total_states =
        static_cast<std::size_t>((config.duration_s + config.warmup_s) * config.rate) + 16;
    shared_run run(total_states);
    run.stamp_base = 1'700'000'000'000;

    // Reader threads, each with its own io_context and a share of the outputs.
    int const threads = std::max(1, std::min(config.reader_threads, outputs));
    std::vector<reader_stats> stats(static_cast<std::size_t>(threads));
    std::atomic<int> connected{0};
    client_threads readers(threads);
    std::vector<std::shared_ptr<output_page>> pages;
    for (int i = 0; i < outputs; ++i) {
        auto const t = static_cast<std::size_t>(i) % readers.size();
        auto page = std::make_shared<output_page>(readers[t], run, stats[t], connected);
        net::post(readers[t], [page, endpoint] { page->join(endpoint, "/ws", R"({"type":"hello","role":"output"})"); });
        pages.push_back(page);
    }

    net::io_context control_io(1);
    auto control = blocking_page(control_io, server.port(), "control");
    std::optional<websocket::stream<tcp::socket>> stuck;
    if (with_stuck) stuck.emplace(blocking_page(control_io, server.port(), "output"));  // never read again

    if (!wait_until([&] { return connected.load() >= outputs; }, std::chrono::seconds(30), std::chrono::milliseconds(10)))
        throw std::runtime_error("outputs did not all connect");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the presence burst pass

    // The control page's incoming presence messages are drained by a reader thread.
    std::thread control_reader([&] {
        beast::flat_buffer buffer;
        error_code ec;
        while (!run.done.load()) {
            control.read(buffer, ec);
            if (ec) break;
            buffer.consume(buffer.size());
        }
    });

    auto const period = std::chrono::nanoseconds(1'000'000'000LL / config.rate);
    int const warmup_states = static_cast<int>(config.warmup_s * config.rate);
    int const measured_states = static_cast<int>(config.duration_s * config.rate);
    run.measure_from = warmup_states;

    double cpu_start = 0;
    long rss_start = 0, rss_max = 0;
    clock_type::time_point measure_start;
    auto next_send = clock_type::now();
    auto next_sample = next_send;
    for (int seq = 0; seq < warmup_states + measured_states; ++seq) {
        std::this_thread::sleep_until(next_send);
        next_send += period;
        if (seq == warmup_states) {
            measure_start = clock_type::now();
            cpu_start = server.cpu_seconds();
            rss_start = rss_max = server.rss_kib();
            next_sample = measure_start + std::chrono::seconds(1);
        }
        std::string const message = make_state(seq, run.stamp_base + seq);
        run.sent_at_ns[static_cast<std::size_t>(seq)].store(now_ns(), std::memory_order_release);
        control.write(net::buffer(message));
        if (seq >= warmup_states && clock_type::now() >= next_sample) {
            rss_max = std::max(rss_max, server.rss_kib());
            next_sample += std::chrono::seconds(1);
        }
    }
    auto const measure_end = clock_type::now();
    double const cpu_end = server.cpu_seconds();
    long const rss_end = server.rss_kib();
    rss_max = std::max(rss_max, rss_end);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last states arrive

    run_result result;
    result.outputs = outputs;
    result.stuck = with_stuck;
    result.published = static_cast<std::uint64_t>(measured_states);
    result.dropped = dropped_pages(server);

    run.done = true;
    for (std::size_t t = 0; t < readers.size(); ++t)
        net::post(readers[t], [&, t] {
            for (std::size_t i = t; i < pages.size(); i += readers.size()) pages[i]->close();
        });
    readers.stop();
    error_code ec;
    control.next_layer().close(ec);
    if (stuck) stuck->next_layer().close(ec);
    control_reader.join();
    server.stop();

    std::vector<std::uint32_t> all;
    for (auto& s : stats) {
        result.received += s.received;
        all.insert(all.end(), s.latencies_us.begin(), s.latencies_us.end());
    }
    std::sort(all.begin(), all.end());
    result.p50_ms = quantile_ms(all, 0.50);
    result.p99_ms = quantile_ms(all, 0.99);
    result.max_ms = max_ms(all);
    result.measured_s = std::chrono::duration<double>(measure_end - measure_start).count();
    result.delivered_per_s = static_cast<double>(result.received) / result.measured_s;
    result.cpu_percent = 100.0 * (cpu_end - cpu_start) / result.measured_s;
    result.rss_start_kib = rss_start;
    result.rss_end_kib = rss_end;
    result.rss_max_kib = rss_max;
    return result;
}

void print_header() {
    std::printf("%8s %6s %9s %9s %8s %8s %8s %12s %7s %10s %10s %10s %8s\n", "outputs", "stuck", "published",
                "expected", "received", "p50 ms", "p99 ms", "max ms", "cpu %", "rss0 KiB", "rss1 KiB", "rssmax KiB",
                "dropped");
}

void print_row(run_result const& r) {
    std::printf("%8d %6s %9llu %9llu %8llu %8.3f %8.3f %12.3f %7.1f %10ld %10ld %10ld %8zu\n", r.outputs,
                r.stuck ? "yes" : "no", static_cast<unsigned long long>(r.published),
                static_cast<unsigned long long>(r.published * static_cast<std::uint64_t>(r.outputs)),
                static_cast<unsigned long long>(r.received), r.p50_ms, r.p99_ms, r.max_ms, r.cpu_percent,
                r.rss_start_kib, r.rss_end_kib, r.rss_max_kib, r.dropped);
    std::printf("%8s states/s delivered: %.0f over %.1f s\n", "", r.delivered_per_s, r.measured_s);
    std::fflush(stdout);
}

settings parse(int argc, char** argv) {
    settings s;
    option_list("usage: corvela_relay_bench [--outputs 10,100,1000] [--rate 50] [--duration 10] "
                "[--warmup 2] [--stuck no|yes|both] [--readers 10] [--server-threads N] [--server PATH]")
        .add("--outputs", s.outputs)
        .add("--rate", s.rate)
        .add("--duration", s.duration_s)
        .add("--warmup", s.warmup_s)
        .add("--readers", s.reader_threads)
        .add("--server", s.server)
        .add("--server-threads", s.server_threads)
        .add("--stuck",
             [&s](std::string const& v) {
                 s.stuck = v == "yes"  ? settings::stuck_mode::yes
                           : v == "no" ? settings::stuck_mode::no
                                       : settings::stuck_mode::both;
             })
        .parse(argc, argv);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    return run_main("corvela_relay_bench", 1, [&] {
        settings const config = parse(argc, argv);
        prepare_for_many_sockets();
        std::printf("rate %d states/s, %.0f s measured after %.0f s warm-up, state size %zu bytes\n", config.rate,
                    config.duration_s, config.warmup_s, make_state(0, 1'700'000'000'000).size());
        print_header();
        for (int outputs : config.outputs) {
            if (config.stuck != settings::stuck_mode::yes) print_row(run_once(config, outputs, false));
            if (config.stuck != settings::stuck_mode::no) print_row(run_once(config, outputs, true));
        }
        return 0;
    });
}
