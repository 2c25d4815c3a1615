// Soak: a real corvela-server under a service's worth of steady traffic for a long time,
// to show that nothing accumulates. One control page publishes states; 100 outputs stay
// connected and count every state; 10 remotes connect, send a few commands and leave,
// over and over; the open API is called 20 times a second, each time on a new connection;
// and visiting outputs come and go. Every 10 s a line gives the server's resident memory
// and open descriptors; the end compares them with the start (after the warm-up) and
// checks that every output got every state and the control page every command.
//
//   corvela_soak_bench --minutes 60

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
using namespace std::chrono_literals;

// The run lasts warmup_s + minutes * 60 seconds, so the warm-up comes on top of the minutes: the
// defaults give 30 + 3600 = 3630 s.
struct settings {
    double minutes = 60;
    double warmup_s = 30;
    int outputs = 100;
    int remotes = 10;
    int api_per_s = 20;
    int states_per_s = 5;
    std::string server = CORVELA_SERVER_BINARY;
};

// ---------------------------------------------------------------- traffic

constexpr std::int64_t stamp_base = 1'700'000'000'000;

// A small state: nothing on air, an item without its summary.
std::string state_message(std::int64_t seq) {
    // The sequence number travels inside updated_at, so an output can recover it from the relayed
    // message. The item index merely cycles through 0 to 19: seq 23 gives index 3 and a stamp of
    // 1'700'000'000'023.
    return corvela::bench::state_message({.program_at = 0, .index = seq % 20, .updated_at = stamp_base + seq});
}

// The sequence number of a relayed state, or -1 for any other message.
std::int64_t state_sequence(std::string_view text) {
    // Undoes the offset that state_message adds: a stamp of 1'700'000'000'023 gives 23. Published
    // numbers start at 0, so -1 cannot be mistaken for one of them.
    auto const stamp = state_stamp(text);
    return stamp ? *stamp - stamp_base : -1;
}

// An output that stays for the whole run and counts the states it is sent, in order.
class output_page : public async_page {
public:
    // The counter is shared by all outputs and held by reference, so it must outlive every page.
    output_page(net::io_context& io, std::atomic<int>& connected) : async_page(io), connected_(connected) {}

    // The I/O thread writes these values while run reads them from the main thread, hence the
    // atomics.
    std::int64_t received() const { return received_.load(); }
    std::int64_t last() const { return last_.load(); }
    std::int64_t out_of_order() const { return out_of_order_.load(); }
    bool lost() const { return lost_.load(); }

private:
    // run waits for this count before it publishes state 0, so an output does not come up short
    // just because it joined late.
    void on_joined() override { ++connected_; }

    void on_message(std::string_view text) override {
        std::int64_t const seq = state_sequence(text);
        if (seq < 0) return;
        // Catches repeats and steps backwards, not gaps: 0, 1, 3, 2 counts one, for the 2. A
        // missing state shows up later, when run compares received_ with the number published. As
        // last_ starts at -1, state 0 passes.
        if (seq <= last_) ++out_of_order_;
        // Holds the latest number to arrive, not the highest, so run can check that the stream
        // ended on the last state published.
        last_ = seq;
        ++received_;
    }

    void on_failed(char const* step, error_code ec) override {
        std::cerr << "output " << step << ": " << ec.message() << "\n";
    }

    // Any end of the connection sets this, a wanted one too, so run has to read lost() before it
    // closes the pages itself.
    void on_ended(error_code) override { lost_ = true; }

    std::atomic<int>& connected_;
    std::atomic<std::int64_t> received_{0};
    std::atomic<std::int64_t> last_{-1};
    std::atomic<std::int64_t> out_of_order_{0};
    std::atomic<bool> lost_{false};
};

// Shared by the main thread, the control reader and all traffic threads. The totals are judged
// only after those threads have been joined.
struct counters {
    // Set once, when publishing ends; the traffic loops test it between steps and then return by
    // themselves.
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> states_published{0};
    std::atomic<std::int64_t> commands_sent{0};      // by remotes and the API, to the control page
    std::atomic<std::int64_t> commands_received{0};  // by the control page
    std::atomic<std::int64_t> remote_sessions{0};
    std::atomic<std::int64_t> visitor_sessions{0};
    std::atomic<std::int64_t> api_requests{0};
    std::atomic<std::int64_t> failures{0};  // a connection, a handshake or an answer that went wrong
};

void count_failure(counters& c, char const* what, std::string const& detail) {
    // fetch_add returns the value before the addition, so the first 20 failures are printed while
    // all of them are counted. This keeps a dead server from flooding the console.
    if (c.failures.fetch_add(1) < 20) std::cerr << what << ": " << detail << "\n";
}

// A remote: says hello, sends five commands a second apart, closes; again and again.
void remote_loop(std::uint16_t port, counters& c, int index) {
    // Remote 3 starts 300 ms after remote 0, so the sessions do not all open and close in step.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * index));  // spread them out
    net::io_context io;
    while (!c.done) {
        try {
            auto ws = blocking_page(io, port, "remote");
            // Testing done before each command lets the loop stop within about a second. A session
            // cut short this way still closes properly and is counted.
            for (int i = 0; i < 5 && !c.done; ++i) {
                ws.write(net::buffer(std::string(R"({"type":"command","command":{"type":"next"}})")));
                // Counted after the write, which throws on error, so a command that could not be
                // written is not expected at the control page.
                ++c.commands_sent;
                std::this_thread::sleep_for(1s);
            }
            ws.close(websocket::close_code::normal);  // reads what waits up to the server's close
            // The error_code overload makes the end of the stream end the loop; the throwing one
            // would record every normal close as a failure.
            beast::flat_buffer buffer;
            error_code ec;
            while (!ec) ws.read(buffer, ec);
            ++c.remote_sessions;
        } catch (std::exception const& e) {
            count_failure(c, "remote", e.what());
            // Without this pause, a server that refuses connections would be retried in a tight
            // loop.
            std::this_thread::sleep_for(1s);
        }
    }
}

// The open API on a new connection each time: info, state and a command in turn.
void api_loop(std::uint16_t port, int per_second, counters& c) {
    net::io_context io;
    // 20 requests a second give a period of 50 ms. parse refuses rates below 1, so the division
    // cannot be by zero.
    auto const period = std::chrono::nanoseconds(1'000'000'000LL / per_second);
    auto next = clock_type::now();
    for (std::int64_t n = 0; !c.done; ++n) {
        // Deadlines are absolute: a slow request shortens the next sleep, and after a stall the
        // calls follow each other at once until the schedule is met again. Sleeping a fixed period
        // after each request would lower the rate.
        std::this_thread::sleep_until(next);
        next += period;
        try {
            tcp::socket socket(io);
            socket.connect({net::ip::make_address("127.0.0.1"), port});
            // Every third request is a command: n = 0 asks for info, 1 for the state, 2 posts the
            // slide change, 3 starts over.
            bool const command = n % 3 == 2;
            http::request<http::string_body> request{command ? http::verb::post : http::verb::get,
                                                     n % 3 == 0 ? "/api/info" : n % 3 == 1 ? "/api/state" : "/api/slide/next",
                                                     11};
            request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
            // Asks the server to close after answering, in keeping with one connection per
            // request.
            request.keep_alive(false);
            // Sets Content-Length, which for the POST is an explicit 0 since the body is empty.
            request.prepare_payload();
            http::write(socket, request);
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(socket, buffer, response);
            // Counts every complete answer, including one with an error status, which is then also
            // a failure.
            ++c.api_requests;
            if (response.result() != http::status::ok) {
                count_failure(c, "api", std::to_string(response.result_int()) + " " + response.body());
            } else if (command) {
                // Only a 200 counts as a sent command, because the total must match what the
                // control page receives. A command answered by another handler is still counted
                // here and recorded as a failure below.
                ++c.commands_sent;
                if (json::parse(response.body()).at("handledBy") != "control")
                    count_failure(c, "api", "command not sent to the control page: " + response.body());
            }
        } catch (std::exception const& e) {
            count_failure(c, "api", e.what());
        }
    }
}

// Outputs that come, take their welcome and leave, twice a second.
void visitor_loop(std::uint16_t port, counters& c) {
    net::io_context io;
    while (!c.done) {
        try {
            // Each visit opens a new connection, and the blocking read waits for the server's
            // first message before leaving.
            auto ws = blocking_page(io, port, "output");
            beast::flat_buffer buffer;
            ws.read(buffer);
            if (beast::buffers_to_string(buffer.data()).find(R"("type":"welcome")") == std::string::npos)
                count_failure(c, "visitor", "first message is not the welcome");
            error_code ec;
            // Closes the TCP socket beneath the WebSocket, so the server has to notice the loss
            // and free the session without a closing handshake.
            ws.next_layer().close(ec);  // gone without a close frame, as a phone that sleeps
            ++c.visitor_sessions;
        } catch (std::exception const& e) {
            count_failure(c, "visitor", e.what());
        }
        std::this_thread::sleep_for(500ms);
    }
}

// One reading of the server process; at_s counts from the start of publishing, and is 0 for the
// idle reading.
struct sample {
    double at_s;
    long rss_kib;
    long descriptors;
};

// The order matters: the server is measured idle, then outputs and the control page connect, and
// only then do traffic and states begin. At the end the traffic stops first, the results are read
// while the long-lived pages are still connected, and the server goes last. Returns 0 when every
// check holds, otherwise 1.
int run(settings const& config) {
    server_process server;
    server.start(config.server, "corvela-soak");
    tcp::endpoint const endpoint = server.endpoint();
    std::printf("server pid %d on port %u; %d outputs, %d remotes, API %d/s, %d states/s, %.0f min after %.0f s warm-up\n",
                server.pid(), server.port(), config.outputs, config.remotes, config.api_per_s, config.states_per_s,
                config.minutes, config.warmup_s);
    std::fflush(stdout);
    sample const idle{0, server.rss_kib(), server.descriptors()};

    counters c;
    std::atomic<int> connected{0};
    // One thread drives all the outputs, so their callbacks do not run in parallel.
    client_threads outputs_thread(1);
    net::io_context& outputs_io = outputs_thread[0];
    std::vector<std::shared_ptr<output_page>> outputs;
    for (int i = 0; i < config.outputs; ++i) {
        auto page = std::make_shared<output_page>(outputs_io, connected);
        // join is posted so that it runs on the I/O thread, like the callbacks that follow. The
        // handler holds its own shared_ptr to the page.
        net::post(outputs_io, [page, endpoint] { page->join(endpoint, "/ws", R"({"type":"hello","role":"output"})"); });
        outputs.push_back(page);
    }

    net::io_context control_io(1);
    // Connected before any remote or API call starts, since commands sent without a control page
    // would have nobody to receive them.
    auto control = blocking_page(control_io, server.port(), "control");
    if (!wait_until([&] { return connected >= config.outputs; }, 30s, 10ms))
        throw std::runtime_error("the outputs did not all connect");

    // The control page reads presence and the commands meant for it on its own thread.
    std::thread control_reader([&] {
        beast::flat_buffer buffer;
        error_code ec;
        for (;;) {
            control.read(buffer, ec);
            if (ec) break;
            // Compares the start of the text, so presence and other messages are read but not
            // counted.
            if (beast::buffers_to_string(buffer.data()).starts_with(R"({"type":"command")")) ++c.commands_received;
            // read appends to the buffer; without this the next message would land behind the old
            // one and the prefix test would see the first message again.
            buffer.consume(buffer.size());
        }
    });

    std::vector<std::thread> traffic;
    // std::thread copies its arguments, so the shared counters are passed through std::ref. With
    // the defaults this makes ten remote threads, plus one each for the API and the visitors.
    for (int i = 0; i < config.remotes; ++i) traffic.emplace_back(remote_loop, server.port(), std::ref(c), i);
    traffic.emplace_back(api_loop, server.port(), config.api_per_s, std::ref(c));
    traffic.emplace_back(visitor_loop, server.port(), std::ref(c));

    auto const start = clock_type::now();
    // Going through duration<double> keeps fractional minutes: --minutes 0.5 with a 30 s warm-up
    // ends after 60 s.
    auto const end = start + std::chrono::duration_cast<clock_type::duration>(
                                 std::chrono::duration<double>(config.warmup_s + config.minutes * 60));
    auto const period = std::chrono::nanoseconds(1'000'000'000LL / config.states_per_s);
    auto next_state = start;
    // The first sample falls due at the end of the warm-up and becomes the baseline for the
    // verdict, so memory taken while the server settles is not counted as growth.
    auto next_sample = start + std::chrono::seconds(static_cast<long>(config.warmup_s));
    std::vector<sample> samples;
    auto seconds_since_start = [&] { return std::chrono::duration<double>(clock_type::now() - start).count(); };
    std::printf("%8s %10s %6s %9s %9s %9s %9s %8s\n", "t s", "rss KiB", "fds", "states", "commands", "API",
                "remotes", "failures");
    // A server that dies ends the loop early, and the report then says so.
    while (clock_type::now() < end && server.alive()) {
        std::this_thread::sleep_until(next_state);
        // Advancing the deadline rather than measuring from now keeps the average rate: at 5 a
        // second, state 50 is due 10 s after the start even if some writes were slow.
        next_state += period;
        // Numbers run without gaps from 0 to states_published - 1, which the final check of each
        // output relies on. Only this thread publishes.
        std::int64_t const seq = c.states_published;
        control.write(net::buffer(state_message(seq)));
        ++c.states_published;
        // Tested once per state, so a sample can come up to one state period after it is due.
        if (clock_type::now() >= next_sample) {
            next_sample += 10s;
            samples.push_back({seconds_since_start(), server.rss_kib(), server.descriptors()});
            std::printf("%8.0f %10ld %6ld %9lld %9lld %9lld %9lld %8lld\n", samples.back().at_s, samples.back().rss_kib,
                        samples.back().descriptors, static_cast<long long>(c.states_published.load()),
                        static_cast<long long>(c.commands_received.load()),
                        static_cast<long long>(c.api_requests.load()), static_cast<long long>(c.remote_sessions.load()),
                        static_cast<long long>(c.failures.load()));
            std::fflush(stdout);
        }
    }
    // Read before server.stop(), after which the process would be gone in any case.
    bool const server_lived = server.alive();

    c.done = true;
    // Once the threads are joined no more commands are sent, so commands_sent is final and the
    // pause only has to cover what is still on its way.
    for (auto& t : traffic) t.join();
    std::this_thread::sleep_for(2s);  // the last states and commands arrive
    sample const last{seconds_since_start(), server.rss_kib(), server.descriptors()};

    std::int64_t const published = c.states_published;
    std::int64_t short_outputs = 0, lost_outputs = 0, out_of_order = 0, fewest = published;
    for (auto const& page : outputs) {
        // With 100 states published an output must have received 100 and ended on number 99. The
        // count alone would miss a lost state made up for by a repeated one.
        if (page->received() != published || page->last() != published - 1) ++short_outputs;
        if (page->lost()) ++lost_outputs;
        out_of_order += page->out_of_order();
        fewest = std::min(fewest, page->received());
    }
    // The pages belong to the I/O thread, so the closing is posted there. The losses were tallied
    // above, so these closes do not count.
    net::post(outputs_io, [&] {
        for (auto& page : outputs) page->close();
    });
    outputs_thread.stop();
    error_code ec;
    control.next_layer().close(ec);
    control_reader.join();
    std::string const errors = server.standard_error();
    int const exit_code = server.stop();

    // A run that ended before the first sample compares the end with itself, which gives a change
    // of 0.
    sample const first = samples.empty() ? last : samples.front();
    long rss_max = last.rss_kib, fds_max = last.descriptors;
    for (auto const& s : samples) rss_max = std::max(rss_max, s.rss_kib), fds_max = std::max(fds_max, s.descriptors);
    // Signed percentage of the baseline: 40000 KiB growing to 42000 KiB gives +5.0.
    double const rss_change = 100.0 * static_cast<double>(last.rss_kib - first.rss_kib) / static_cast<double>(first.rss_kib);
    bool const every_state = short_outputs == 0 && lost_outputs == 0 && out_of_order == 0;
    bool const every_command = c.commands_received == c.commands_sent;
    // The limit holds in both directions, so a drop of more than 10 % is reported as not flat too.
    bool const rss_flat = std::abs(rss_change) <= 10.0;
    // Descriptors get no tolerance: one more than at the baseline fails the run.
    bool const fds_flat = last.descriptors <= first.descriptors;

    std::printf("\nserver %s, exit code %d\n", server_lived ? "ran to the end" : "DIED", exit_code);
    std::printf("rss KiB: idle %ld, after warm-up %ld, end %ld, max %ld (%+.1f %%) %s\n", idle.rss_kib, first.rss_kib,
                last.rss_kib, rss_max, rss_change, rss_flat ? "flat" : "NOT FLAT");
    std::printf("descriptors: idle %ld, after warm-up %ld, end %ld, max %ld %s\n", idle.descriptors, first.descriptors,
                last.descriptors, fds_max, fds_flat ? "no leak" : "LEAK?");
    std::printf("states: %lld published, each of %d outputs got %s (fewest %lld, %lld outputs short, %lld lost, "
                "%lld out of order)\n",
                static_cast<long long>(published), config.outputs, every_state ? "every one" : "NOT every one",
                static_cast<long long>(fewest), static_cast<long long>(short_outputs),
                static_cast<long long>(lost_outputs), static_cast<long long>(out_of_order));
    std::printf("commands: %lld sent, %lld reached the control page %s\n",
                static_cast<long long>(c.commands_sent.load()), static_cast<long long>(c.commands_received.load()),
                every_command ? "" : "(MISSING)");
    std::printf("churn: %lld remote sessions, %lld visiting outputs, %lld API requests, %lld failures\n",
                static_cast<long long>(c.remote_sessions.load()), static_cast<long long>(c.visitor_sessions.load()),
                static_cast<long long>(c.api_requests.load()), static_cast<long long>(c.failures.load()));
    // Prints at most 2000 bytes of the server's errors, while the size shown is that of the whole
    // text.
    if (!errors.empty()) std::printf("server stderr (%zu bytes):\n%.2000s\n", errors.size(), errors.c_str());
    // A single recorded failure fails the run. The server's exit code and its error output are
    // printed but not judged.
    bool const ok = server_lived && every_state && every_command && rss_flat && fds_flat && c.failures == 0;
    std::printf("%s\n", ok ? "SOAK OK" : "SOAK FAILED");
    return ok ? 0 : 1;
}

settings parse(int argc, char** argv) {
    settings s;
    option_list("usage: corvela_soak_bench [--minutes 60] [--warmup 30] [--outputs 100] "
                "[--remotes 10] [--api-rate 20] [--state-rate 5] [--server PATH]")
        .add("--minutes", s.minutes)
        .add("--warmup", s.warmup_s)
        .add("--outputs", s.outputs)
        .add("--remotes", s.remotes)
        .add("--api-rate", s.api_per_s)
        .add("--state-rate", s.states_per_s)
        .add("--server", s.server)
        .parse(argc, argv);
    // Both rates are divisors in the period calculations. The other numbers are not checked here.
    if (s.api_per_s < 1 || s.states_per_s < 1) throw std::runtime_error("rates must be at least 1");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    return run_main("corvela_soak_bench", 2, [&] {
        settings const config = parse(argc, argv);
        // Must come before run, which opens the sockets of all the outputs.
        prepare_for_many_sockets();
        return run(config);
    });
}
