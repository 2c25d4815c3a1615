// Relay benchmark: one control page publishes realistic live states (about 3 KB, with an
// item summary of 20 slides) at a steady rate to N output pages through a real
// corvela-server, and measures publish-to-receive latency, states delivered per second,
// and the server's CPU time and resident memory read from /proc. With --stuck, one more
// page says hello and then never reads, to show that it delays nobody.
//
//   corvela_relay_bench --outputs 10,100,1000 --rate 50 --duration 60 --stuck both

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/json.hpp>

extern char** environ;

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace json = boost::json;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using clock_type = std::chrono::steady_clock;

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

// ---------------------------------------------------------------- the server process

struct server_process {
    pid_t pid = -1;
    std::uint16_t port = 0;
    fs::path root;
    fs::path stderr_path;

    // Every page comes from 127.0.0.1, so the per-address cap is raised to the run's pages.
    void start(std::string const& binary, int threads, int pages) {
        std::string pattern = (fs::temp_directory_path() / "corvela-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root = pattern;
        fs::create_directories(root / "static");
        std::ofstream(root / "static/index.html") << "<!doctype html><div id=\"root\"></div>";
        stderr_path = root / "stderr.txt";
        std::vector<std::string> args{binary,   "--port", "0", "--bind", "127.0.0.1", "--static",
                                      (root / "static").string(), "--data", (root / "data").string(),
                                      "--connections-per-address", std::to_string(pages + 64)};
        if (threads > 0) {
            args.push_back("--threads");
            args.push_back(std::to_string(threads));
        }
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        int const err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + binary);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        auto const colon = line.rfind(':');
        if (colon == std::string::npos) throw std::runtime_error("server did not start: " + line);
        port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // utime + stime in clock ticks.
    long cpu_ticks() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(content.substr(content.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
    }

    long rss_kib() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    std::size_t dropped_pages() const {
        std::ifstream err(stderr_path);
        std::string line;
        std::size_t count = 0;
        while (std::getline(err, line))
            if (line.find("ne lit plus") != std::string::npos) ++count;
        return count;
    }
};

// ---------------------------------------------------------------- states

// A realistic state: a song slide on air, the next one, and the summary of a 20-slide item.
std::string make_state(int seq, std::int64_t stamp) {
    json::array slides;
    for (int i = 0; i < 20; ++i) {
        slides.push_back(json::object{
            {"id", "slide-" + std::to_string(i)},
            {"label", (i % 3 == 1 ? "Refrain" : "Couplet " + std::to_string(i / 3 + 1))},
            {"section", i % 3 == 1 ? "chorus" : "verse"},
            {"excerpt", "Que ta grâce se lève sur nous comme l'aurore, ligne " +
                            std::to_string(i)}});
    }
    int const index = seq % 20;
    auto slide = [&](int i) {
        return json::object{
            {"id", "slide-" + std::to_string(i)},
            {"kind", "song"},
            {"section", i % 3 == 1 ? "chorus" : "verse"},
            {"label", i % 3 == 1 ? "Refrain" : "Couplet"},
            {"text", json::object{{"lines", json::array{"Que ta grâce se lève sur nous comme l'aurore",
                                                        "Que ton nom soit chanté sur toute la terre"}}}}};
    };
    json::object state{
        {"program", slide(index)},
        {"next", index < 19 ? json::value(slide(index + 1)) : json::value(nullptr)},
        {"programAt", stamp},
        {"blackout", false},
        {"logo", false},
        {"dualLook", true},
        {"transition", "fade"},
        {"background", json::object{{"type", "preset"}, {"id", "aurora"}}},
        {"item", json::object{{"id", "song-42"}, {"title", "Que ta grâce se lève"}, {"slides", std::move(slides)}}},
        {"index", index},
        {"stage", json::object{{"message", ""},
                               {"timer", json::object{{"running", false}, {"startedAt", nullptr}, {"elapsedMs", 0}}}}},
        {"brand", json::object{{"name", "Église de la Source"}, {"tagline", "Bienvenue"}}},
        {"updatedAt", stamp},
    };
    return json::serialize(json::object{{"type", "state"}, {"state", std::move(state)}});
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

class output_page : public std::enable_shared_from_this<output_page> {
public:
    output_page(net::io_context& io, shared_run& run, reader_stats& stats) : ws_(io), run_(run), stats_(stats) {}

    void start(tcp::endpoint endpoint, std::atomic<int>& connected) {
        beast::get_lowest_layer(ws_).async_connect(endpoint, [self = shared_from_this(), &connected, endpoint](error_code ec) {
            if (ec) return std::cerr << "connect: " << ec.message() << "\n", void();
            beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
            self->ws_.async_handshake("127.0.0.1:" + std::to_string(endpoint.port()), "/ws",
                                      [self, &connected](error_code ec) {
                if (ec) return std::cerr << "handshake: " << ec.message() << "\n", void();
                self->ws_.text(true);
                self->ws_.async_write(net::buffer(hello), [self, &connected](error_code ec, std::size_t) {
                    if (ec) return;
                    ++connected;
                    self->do_read();
                });
            });
        });
    }

    void close() {
        error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    static inline std::string const hello = R"({"type":"hello","role":"output"})";

    void do_read() {
        ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return;
            self->on_message();
            self->buffer_.consume(self->buffer_.size());
            self->do_read();
        });
    }

    void on_message() {
        std::int64_t const arrived = now_ns();
        auto const data = buffer_.data();
        std::string_view text(static_cast<char const*>(data.data()), data.size());
        if (text.substr(0, 15) != R"({"type":"state")") return;
        auto const at = text.rfind(R"("updatedAt":)");
        if (at == std::string_view::npos) return;
        std::int64_t stamp = 0;
        auto const digits = text.substr(at + 12);
        std::from_chars(digits.data(), digits.data() + digits.size(), stamp);
        std::int64_t const seq = stamp - run_.stamp_base;
        if (seq < 0 || seq >= static_cast<std::int64_t>(run_.sent_at_ns.size())) return ++stats_.unmatched, void();
        if (seq < run_.measure_from.load(std::memory_order_relaxed)) return;
        std::int64_t const sent = run_.sent_at_ns[static_cast<std::size_t>(seq)].load(std::memory_order_acquire);
        if (sent == 0) return ++stats_.unmatched, void();
        ++stats_.received;
        stats_.latencies_us.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(0, (arrived - sent) / 1000)));
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    shared_run& run_;
    reader_stats& stats_;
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

websocket::stream<tcp::socket> blocking_page(net::io_context& io, std::uint16_t port, std::string const& role) {
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
    ws.next_layer().set_option(tcp::no_delay(true));
    ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
    ws.text(true);
    ws.write(net::buffer(R"({"type":"hello","role":")" + role + R"("})"));
    return ws;
}

run_result run_once(settings const& config, int outputs, bool with_stuck) {
    server_process server;
    server.start(config.server, config.server_threads, outputs + 2);
    tcp::endpoint const endpoint{net::ip::make_address("127.0.0.1"), server.port};

    std::size_t const total_states =
        static_cast<std::size_t>((config.duration_s + config.warmup_s) * config.rate) + 16;
    shared_run run(total_states);
    run.stamp_base = 1'700'000'000'000;

    // Reader threads, each with its own io_context and a share of the outputs.
    int const threads = std::max(1, std::min(config.reader_threads, outputs));
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<reader_stats> stats(static_cast<std::size_t>(threads));
    std::vector<std::shared_ptr<output_page>> pages;
    std::atomic<int> connected{0};
    for (int t = 0; t < threads; ++t) contexts.push_back(std::make_unique<net::io_context>(1));
    for (int i = 0; i < outputs; ++i) {
        auto const t = static_cast<std::size_t>(i % threads);
        auto page = std::make_shared<output_page>(*contexts[t], run, stats[t]);
        page->start(endpoint, connected);
        pages.push_back(page);
    }
    std::vector<std::thread> workers;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& io : contexts) guards.push_back(net::make_work_guard(*io));
    for (auto& io : contexts) workers.emplace_back([&io] { io->run(); });

    net::io_context control_io(1);
    auto control = blocking_page(control_io, server.port, "control");
    std::optional<websocket::stream<tcp::socket>> stuck;
    if (with_stuck) stuck.emplace(blocking_page(control_io, server.port, "output"));  // never read again

    auto const join_deadline = clock_type::now() + std::chrono::seconds(30);
    while (connected.load() < outputs && clock_type::now() < join_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (connected.load() < outputs) throw std::runtime_error("outputs did not all connect");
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

    long cpu_start = 0;
    long rss_start = 0, rss_max = 0;
    clock_type::time_point measure_start;
    auto next_send = clock_type::now();
    auto next_sample = next_send;
    for (int seq = 0; seq < warmup_states + measured_states; ++seq) {
        std::this_thread::sleep_until(next_send);
        next_send += period;
        if (seq == warmup_states) {
            measure_start = clock_type::now();
            cpu_start = server.cpu_ticks();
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
    long const cpu_end = server.cpu_ticks();
    long const rss_end = server.rss_kib();
    rss_max = std::max(rss_max, rss_end);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last states arrive

    run_result result;
    result.outputs = outputs;
    result.stuck = with_stuck;
    result.published = static_cast<std::uint64_t>(measured_states);
    result.dropped = server.dropped_pages();

    run.done = true;
    for (std::size_t t = 0; t < contexts.size(); ++t) {
        guards[t].reset();
        net::post(*contexts[t], [&, t] {
            for (std::size_t i = t; i < pages.size(); i += contexts.size()) pages[i]->close();
        });
    }
    for (auto& w : workers) w.join();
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
    auto pick = [&](double q) {
        if (all.empty()) return 0.0;
        auto const i = static_cast<std::size_t>(q * static_cast<double>(all.size() - 1));
        return all[i] / 1000.0;
    };
    result.p50_ms = pick(0.50);
    result.p99_ms = pick(0.99);
    result.max_ms = all.empty() ? 0 : all.back() / 1000.0;
    result.measured_s = std::chrono::duration<double>(measure_end - measure_start).count();
    result.delivered_per_s = static_cast<double>(result.received) / result.measured_s;
    result.cpu_percent = 100.0 * static_cast<double>(cpu_end - cpu_start) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                         result.measured_s;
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
    for (int i = 1; i < argc; ++i) {
        std::string_view const arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--outputs") {
            s.outputs.clear();
            std::stringstream list(value());
            std::string item;
            while (std::getline(list, item, ',')) s.outputs.push_back(std::stoi(item));
        } else if (arg == "--rate") s.rate = std::stoi(value());
        else if (arg == "--duration") s.duration_s = std::stod(value());
        else if (arg == "--warmup") s.warmup_s = std::stod(value());
        else if (arg == "--readers") s.reader_threads = std::stoi(value());
        else if (arg == "--server") s.server = value();
        else if (arg == "--server-threads") s.server_threads = std::stoi(value());
        else if (arg == "--stuck") {
            auto const v = value();
            s.stuck = v == "yes" ? settings::stuck_mode::yes : v == "no" ? settings::stuck_mode::no : settings::stuck_mode::both;
        } else {
            throw std::runtime_error("usage: corvela_relay_bench [--outputs 10,100,1000] [--rate 50] [--duration 10] "
                                     "[--warmup 2] [--stuck no|yes|both] [--readers 10] [--server-threads N] [--server PATH]");
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        settings const config = parse(argc, argv);
        // Each output is a descriptor here and one in the server.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        std::signal(SIGPIPE, SIG_IGN);

        std::printf("rate %d states/s, %.0f s measured after %.0f s warm-up, state size %zu bytes\n", config.rate,
                    config.duration_s, config.warmup_s, make_state(0, 1'700'000'000'000).size());
        print_header();
        for (int outputs : config.outputs) {
            if (config.stuck != settings::stuck_mode::yes) print_row(run_once(config, outputs, false));
            if (config.stuck != settings::stuck_mode::no) print_row(run_once(config, outputs, true));
        }
        return 0;
    } catch (std::exception const& e) {
        std::cerr << "corvela_relay_bench: " << e.what() << std::endl;
        return 1;
    }
}
