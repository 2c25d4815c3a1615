// Relay benchmark: one control page publishes realistic live states (about 3 KB, with an
// item summary of 20 slides) at a steady rate to N output pages through a real
// corvela-server, and measures publish-to-receive latency, states delivered per second,
// and the server's CPU time and resident memory read from /proc. With --stuck, one more
// page says hello and then never reads, to show that it delays nobody.
//
// Beside each server run, a kernel baseline: the same frames written by one thread with
// plain non-blocking sockets and epoll to as many loopback connections, read by the same
// reader threads and timed the same way, so that "server p99 / kernel p99" tells what
// the server adds to what the kernel costs anyway; --kernel-threads N adds the baseline
// with N writer threads, as many as the server's. --server may name several binaries
// (comma-separated), run in turn for each output count.
//
//   corvela_relay_bench --outputs 10,100,1000 --rate 50 --duration 60 --stuck both

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
    std::vector<std::string> servers{CORVELA_SERVER_BINARY};
    bool kernel = true;  // the kernel baseline beside each output count
    int kernel_threads = 0;  // above 1: also the kernel with that many writer threads
};

// Every page comes from 127.0.0.1, so the per-address cap is raised to the run's pages.
void start_server(server_process& server, std::string const& binary, settings const& config, int pages) {
    std::vector<std::string> args{"--connections-per-address", std::to_string(pages + 64)};
    if (config.server_threads > 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(config.server_threads));
    }
    server.start(binary, "corvela-bench", args);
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
    std::string source;  // the server binary's name, or "kernel"
    int outputs = 0;
    bool stuck = false;
    std::uint64_t published = 0;
    std::uint64_t received = 0;
    double p50_ms = 0, p99_ms = 0, max_ms = 0;
    double delivered_per_s = 0;
    double cpu_percent = 0;        // the server's, or the kernel baseline's writer threads
    double bench_cpu_percent = 0;  // this process: the reader threads and the control page
    long rss_start_kib = 0, rss_end_kib = 0, rss_max_kib = 0;
    double measured_s = 0;
    std::size_t dropped = 0;
};

// Latencies of every reader thread together, and the rate they came at.
void summarise(run_result& result, std::vector<reader_stats> const& stats) {
    std::vector<std::uint32_t> all;
    for (auto const& s : stats) {
        result.received += s.received;
        all.insert(all.end(), s.latencies_us.begin(), s.latencies_us.end());
    }
    std::sort(all.begin(), all.end());
    result.p50_ms = quantile_ms(all, 0.50);
    result.p99_ms = quantile_ms(all, 0.99);
    result.max_ms = max_ms(all);
    result.delivered_per_s = static_cast<double>(result.received) / result.measured_s;
}

// `outputs` pages dealt to the reader threads in turn, each saying hello as an output.
std::vector<std::shared_ptr<output_page>> join_outputs(client_threads& readers, int outputs, shared_run& run,
                                                       std::vector<reader_stats>& stats, std::atomic<int>& connected,
                                                       tcp::endpoint const& endpoint) {
    std::vector<std::shared_ptr<output_page>> pages;
    for (int i = 0; i < outputs; ++i) {
        auto const t = static_cast<std::size_t>(i) % readers.size();
        auto page = std::make_shared<output_page>(readers[t], run, stats[t], connected);
        net::post(readers[t], [page, endpoint] { page->join(endpoint, "/ws", R"({"type":"hello","role":"output"})"); });
        pages.push_back(page);
    }
    return pages;
}

run_result run_once(settings const& config, std::string const& binary, int outputs, bool with_stuck) {
    server_process server;
    start_server(server, binary, config, outputs + 2);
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
    auto const pages = join_outputs(readers, outputs, run, stats, connected, endpoint);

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

    double cpu_start = 0, bench_cpu_start = 0;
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
            bench_cpu_start = cpu_seconds(getpid());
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
    double const bench_cpu_end = cpu_seconds(getpid());
    long const rss_end = server.rss_kib();
    rss_max = std::max(rss_max, rss_end);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last states arrive

    run_result result;
    result.source = fs::path(binary).filename().string();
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

    result.measured_s = std::chrono::duration<double>(measure_end - measure_start).count();
    result.cpu_percent = 100.0 * (cpu_end - cpu_start) / result.measured_s;
    result.bench_cpu_percent = 100.0 * (bench_cpu_end - bench_cpu_start) / result.measured_s;
    summarise(result, stats);
    result.rss_start_kib = rss_start;
    result.rss_end_kib = rss_end;
    result.rss_max_kib = rss_max;
    return result;
}

// ---------------------------------------------------------------- the kernel baseline

// What a server frame of `payload` looks like on the wire: FIN and text, unmasked.
std::string websocket_frame(std::string_view payload) {
    std::string frame{static_cast<char>(0x81)};
    std::size_t const size = payload.size();
    if (size < 126) {
        frame += static_cast<char>(size);
    } else if (size < 65536) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xff);
    } else {
        frame += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xff);
    }
    frame += payload;
    return frame;
}

// One loopback connection of the baseline: the frame being written and the newest waiting
// one (a newer state replaces it, as in the server), by sequence number.
struct kernel_connection {
    int fd = -1;
    int in_flight = -1;
    int waiting = -1;
    std::size_t offset = 0;
    bool watching = false;  // EPOLLOUT asked for
};

class kernel_writer {
public:
    explicit kernel_writer(std::vector<std::string> const& frames) : frames_(frames), epoll_(epoll_create1(0)) {
        if (epoll_ < 0) throw std::runtime_error("epoll_create1");
    }
    ~kernel_writer() {
        for (auto& c : connections_)
            if (c.fd >= 0) ::close(c.fd);
        ::close(epoll_);
    }

    void add(int fd) {
        int const flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connections_.push_back({fd});
    }
    void watch_all() {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            epoll_event ev{};
            ev.data.u64 = i;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, connections_[i].fd, &ev);
        }
    }

    void publish(int seq) {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            auto& c = connections_[i];
            if (c.fd < 0) continue;
            if (c.in_flight < 0) {
                c.in_flight = seq;
                c.offset = 0;
                flush(i);
            } else {
                c.waiting = seq;
            }
        }
    }

    // Writes what the sockets take until `until`.
    void serve_until(clock_type::time_point until) {
        epoll_event events[256];
        for (;;) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
            if (left < 1) break;
            int const n = epoll_wait(epoll_, events, 256, static_cast<int>(left));
            for (int k = 0; k < n; ++k) {
                std::size_t const i = events[k].data.u64;
                if (events[k].events & (EPOLLERR | EPOLLHUP)) {
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, connections_[i].fd, nullptr);
                    ::close(connections_[i].fd);
                    connections_[i].fd = -1;
                    continue;
                }
                flush(i);
            }
        }
        std::this_thread::sleep_until(until);
    }

private:
    void flush(std::size_t i) {
        auto& c = connections_[i];
        while (c.in_flight >= 0) {
            std::string const& frame = frames_[static_cast<std::size_t>(c.in_flight)];
            ssize_t const n = ::write(c.fd, frame.data() + c.offset, frame.size() - c.offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) return want_out(i, true);
                c.in_flight = c.waiting = -1;
                return;
            }
            c.offset += static_cast<std::size_t>(n);
            if (c.offset < frame.size()) continue;
            c.in_flight = c.waiting;
            c.waiting = -1;
            c.offset = 0;
        }
        want_out(i, false);
    }
    void want_out(std::size_t i, bool on) {
        auto& c = connections_[i];
        if (c.watching == on) return;
        c.watching = on;
        epoll_event ev{};
        ev.events = on ? static_cast<std::uint32_t>(EPOLLOUT) : 0u;
        ev.data.u64 = i;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
    }

    std::vector<std::string> const& frames_;
    int epoll_;
    std::vector<kernel_connection> connections_;
};

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The same outputs, states and timing as run_once, with the server replaced by
// `writer_threads` threads (one for the baseline proper) writing the frames themselves.
// Its cpu % is theirs.
run_result run_kernel(settings const& config, int outputs, int writer_threads) {
    net::io_context accept_io(1);
    tcp::acceptor acceptor(accept_io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    acceptor.listen(net::socket_base::max_listen_connections);
    tcp::endpoint const endpoint = acceptor.local_endpoint();

    int const warmup_states = static_cast<int>(config.warmup_s * config.rate);
    int const measured_states = static_cast<int>(config.duration_s * config.rate);
    std::size_t const total_states = static_cast<std::size_t>(warmup_states + measured_states) + 16;
    shared_run run(total_states);
    run.stamp_base = 1'700'000'000'000;
    // The bytes the server would send: the relayed state, framed.
    std::vector<std::string> frames;
    frames.reserve(total_states);
    for (int seq = 0; seq < warmup_states + measured_states; ++seq) {
        std::string const message = make_state(seq, run.stamp_base + seq);
        auto const body = json::parse(message).as_object().at("state");
        frames.push_back(websocket_frame(R"({"type":"state","state":)" + json::serialize(body) + "}"));
    }

    int const threads = std::max(1, std::min(config.reader_threads, outputs));
    std::vector<reader_stats> stats(static_cast<std::size_t>(threads));
    std::atomic<int> connected{0};
    client_threads readers(threads);
    auto const pages = join_outputs(readers, outputs, run, stats, connected, endpoint);

    // The upgrade and the hello, blocking; from then on the descriptor is a writer's,
    // dealt out in turn as the server deals its pages to its shards.
    std::vector<std::unique_ptr<kernel_writer>> writers;
    for (int w = 0; w < std::max(1, writer_threads); ++w) writers.push_back(std::make_unique<kernel_writer>(frames));
    for (int i = 0; i < outputs; ++i) {
        websocket::stream<tcp::socket> ws(acceptor.accept());
        ws.accept();
        beast::flat_buffer hello;
        ws.read(hello);
        writers[static_cast<std::size_t>(i) % writers.size()]->add(ws.next_layer().release());
    }
    for (auto& writer : writers) writer->watch_all();
    if (!wait_until([&] { return connected.load() >= outputs; }, std::chrono::seconds(30), std::chrono::milliseconds(10)))
        throw std::runtime_error("outputs did not all connect");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Every writer keeps the same timetable; the first to publish a state stamps it, so
    // that every write, the others' too, comes after its stamp.
    auto const period = std::chrono::nanoseconds(1'000'000'000LL / config.rate);
    run.measure_from = warmup_states;
    auto const first_send = clock_type::now() + std::chrono::milliseconds(20);
    std::vector<double> cpu(writers.size(), 0.0);
    clock_type::time_point measure_start, measure_end;
    double bench_cpu_start = 0, bench_cpu_end = 0;
    std::vector<std::thread> threads_running;
    for (std::size_t w = 0; w < writers.size(); ++w)
        threads_running.emplace_back([&, w] {
            kernel_writer& writer = *writers[w];
            auto next_send = first_send;
            double cpu_start = 0;
            for (int seq = 0; seq < warmup_states + measured_states; ++seq) {
                writer.serve_until(next_send);
                next_send += period;
                if (seq == warmup_states) {
                    cpu_start = thread_cpu_seconds();
                    if (w == 0) measure_start = clock_type::now(), bench_cpu_start = cpu_seconds(getpid());
                }
                std::int64_t unset = 0;
                run.sent_at_ns[static_cast<std::size_t>(seq)].compare_exchange_strong(unset, now_ns(),
                                                                                     std::memory_order_acq_rel);
                writer.publish(seq);
            }
            cpu[w] = thread_cpu_seconds() - cpu_start;
            if (w == 0) measure_end = clock_type::now(), bench_cpu_end = cpu_seconds(getpid());
            writer.serve_until(clock_type::now() + std::chrono::milliseconds(500));
        });
    for (auto& t : threads_running) t.join();

    run.done = true;
    for (std::size_t t = 0; t < readers.size(); ++t)
        net::post(readers[t], [&, t] {
            for (std::size_t i = t; i < pages.size(); i += readers.size()) pages[i]->close();
        });
    readers.stop();

    run_result result;
    result.source = writers.size() == 1 ? "kernel" : "kernel x" + std::to_string(writers.size());
    result.outputs = outputs;
    result.published = static_cast<std::uint64_t>(measured_states);
    result.measured_s = std::chrono::duration<double>(measure_end - measure_start).count();
    for (double c : cpu) result.cpu_percent += 100.0 * c / result.measured_s;
    result.bench_cpu_percent = 100.0 * (bench_cpu_end - bench_cpu_start) / result.measured_s;
    summarise(result, stats);
    return result;
}

void print_header() {
    std::printf("%-22s %8s %6s %9s %9s %8s %8s %8s %10s %7s %7s %10s %10s %10s %8s\n", "source", "outputs", "stuck",
                "published", "expected", "received", "p50 ms", "p99 ms", "max ms", "cpu %", "bench %", "rss0 KiB",
                "rss1 KiB", "rssmax KiB", "dropped");
}

void print_row(run_result const& r) {
    std::printf("%-22s %8d %6s %9llu %9llu %8llu %8.3f %8.3f %10.3f %7.1f %7.1f %10ld %10ld %10ld %8zu\n",
                r.source.c_str(), r.outputs, r.stuck ? "yes" : "no", static_cast<unsigned long long>(r.published),
                static_cast<unsigned long long>(r.published * static_cast<std::uint64_t>(r.outputs)),
                static_cast<unsigned long long>(r.received), r.p50_ms, r.p99_ms, r.max_ms, r.cpu_percent,
                r.bench_cpu_percent, r.rss_start_kib, r.rss_end_kib, r.rss_max_kib, r.dropped);
    std::printf("%22s states/s delivered: %.0f over %.1f s\n", "", r.delivered_per_s, r.measured_s);
    std::fflush(stdout);
}

void print_ratios(std::vector<run_result> const& servers, run_result const& kernel, settings const& config) {
    // A writer that cannot keep the timetable publishes late, and its latencies no longer
    // compare with the server's: said beside its ratio.
    if (kernel.measured_s > config.duration_s * 1.05)
        std::printf("%22s %s fell behind: %.0f states in %.1f s instead of %.0f s\n", "", kernel.source.c_str(),
                    static_cast<double>(kernel.published), kernel.measured_s, config.duration_s);
    for (auto const& r : servers)
        std::printf("%22s %s %d outputs%s: p99 server / kernel = %.3f / %.3f = %.2f (p50 %.2f)\n", "",
                    r.source.c_str(), r.outputs, r.stuck ? " + stuck" : "", r.p99_ms, kernel.p99_ms,
                    kernel.p99_ms > 0 ? r.p99_ms / kernel.p99_ms : 0.0, kernel.p50_ms > 0 ? r.p50_ms / kernel.p50_ms : 0.0);
    std::fflush(stdout);
}

settings parse(int argc, char** argv) {
    settings s;
    std::string servers;
    std::string kernel = "yes";
    option_list("usage: corvela_relay_bench [--outputs 10,100,1000] [--rate 50] [--duration 10] "
                "[--warmup 2] [--stuck no|yes|both] [--readers 10] [--server-threads N] [--server PATH[,PATH…]] "
                "[--kernel yes|no] [--kernel-threads N]")
        .add("--outputs", s.outputs)
        .add("--rate", s.rate)
        .add("--duration", s.duration_s)
        .add("--warmup", s.warmup_s)
        .add("--readers", s.reader_threads)
        .add("--server", servers)
        .add("--server-threads", s.server_threads)
        .add("--kernel", kernel)
        .add("--kernel-threads", s.kernel_threads)
        .add("--stuck",
             [&s](std::string const& v) {
                 s.stuck = v == "yes"  ? settings::stuck_mode::yes
                           : v == "no" ? settings::stuck_mode::no
                                       : settings::stuck_mode::both;
             })
        .parse(argc, argv);
    if (!servers.empty()) {
        s.servers.clear();
        std::istringstream list(servers);
        for (std::string one; std::getline(list, one, ',');)
            if (!one.empty()) s.servers.push_back(one);
    }
    s.kernel = kernel != "no";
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
            std::vector<run_result> rows;
            for (auto const& binary : config.servers) {
                auto const run = [&](bool stuck) {
                    rows.push_back(run_once(config, binary, outputs, stuck));
                    print_row(rows.back());
                };
                if (config.stuck != settings::stuck_mode::yes) run(false);
                if (config.stuck != settings::stuck_mode::no) run(true);
            }
            if (!config.kernel) continue;
            run_result const kernel = run_kernel(config, outputs, 1);
            print_row(kernel);
            print_ratios(rows, kernel, config);
            if (config.kernel_threads > 1) {
                run_result const threaded = run_kernel(config, outputs, config.kernel_threads);
                print_row(threaded);
                print_ratios(rows, threaded, config);
            }
        }
        return 0;
    });
}
