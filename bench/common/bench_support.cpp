/*
 * Starts and reaps child processes, samples them through /proc, binds command-line options, builds
 * the JSON the pages exchange and drives WebSocket clients. A server goes from spawn, through its
 * first output line, which yields the port, to a stop that waits for its exit before deleting its
 * folder. The state text and its readers depend on one layout: type first and updatedAt last, so
 * that a plain text search finds the stamp. Asynchronous pages chain connect, handshake, hello and
 * reads on an io_context; client_threads runs one thread per context, so a page's handlers do not
 * run at the same time.
 */
#include "bench_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

namespace corvela::bench {

// ---------------------------------------------------------------- processes

fs::path make_temp_dir(std::string const& tag) {
    std::string pattern = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the same string then holds the path of the folder
    // it made.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

pid_t spawn_process(std::vector<std::string> args, int stdout_fd, int stderr_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 happens in the child alone: the caller still owns both descriptors and closes its
    // copies itself.
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which is taken by value and so stays alive
    // and unchanged until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself. It takes argv[0] as a path and does not search
    // PATH.
    int const failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

int stop_process(pid_t& pid) {
    // Without this guard, kill would take 0 as the bench's own process group and -1 as every
    // process it may signal. Since pid becomes -1 below, a second stop also ends here.
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields are counted after its end.
    auto const close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Skipping two characters passes the parenthesis and the space, so the first word read is
    // field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index == 14 || index == 15) ticks += std::stod(field);
    // The kernel counts in clock ticks: 250 ticks at 100 per second give 2.5 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // stol skips the padding after the label and stops before the unit, so "VmRSS:   5120 kB"
    // gives 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long open_descriptors(pid_t pid) {
    std::error_code ec;
    long count = 0;
    // The error_code forms keep a process that ends during the walk from throwing; the count
    // reached so far is returned, 0 if the folder could not be opened.
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

server_process::~server_process() { stop(); }

void server_process::start(std::string const& binary, std::string const& tag,
                           std::vector<std::string> const& extra_args) {
    root_ = make_temp_dir(tag);
    fs::create_directories(root_ / "static");
    std::ofstream(root_ / "static/index.html") << "<!doctype html><div id=\"root\"></div>";
    std::vector<std::string> args{binary,   "--port", "0", "--bind", "127.0.0.1", "--static",
                                  (root_ / "static").string(), "--data", (root_ / "data").string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    int const err = open((root_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    try {
        pid_ = spawn_process(std::move(args), out[1], err);
    } catch (...) {
        close(out[0]), close(out[1]), close(err);
        throw;
    }
    // The bench must drop its own write end: while it is open, the read below would never see the
    // end of the pipe if the server died before finishing its line.
    close(out[1]);
    close(err);
    // Its first line says where it listens: "…:PORT".
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    auto const colon = line.rfind(':');
    // pid_ and root_ are already set when this throws, so the destructor still ends the process
    // and removes its folder.
    if (colon == std::string::npos) throw std::runtime_error("server did not start: " + line);
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

int server_process::stop() {
    int const exit_code = stop_process(pid_);
    // The folder goes only after the process has been waited for, so the server no longer writes
    // into it. Clearing root_ makes a repeated stop, such as the destructor's, skip the removal.
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
        root_.clear();
    }
    return exit_code;
}

bool server_process::alive() const { return pid_ > 0 && kill(pid_, 0) == 0; }

tcp::endpoint server_process::endpoint() const { return {net::ip::make_address("127.0.0.1"), port_}; }

std::string server_process::standard_error() const {
    // The file lies under root_, so it has to be read before stop() removes it, as run_soak does.
    std::ifstream err(root_ / "stderr.txt");
    return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
}

void prepare_for_many_sockets() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::signal(SIGPIPE, SIG_IGN);
}

int run_main(char const* program, int failure_code, std::function<int()> const& body) {
    try {
        return body();
    } catch (std::exception const& e) {
        std::cerr << program << ": " << e.what() << std::endl;
        return failure_code;
    }
}

// ---------------------------------------------------------------- the command line

option_list& option_list::add(std::string name, std::function<void(std::string const&)> set) {
    options_.push_back({std::move(name), true, std::move(set)});
    return *this;
}

option_list& option_list::add(std::string name, int& target) {
    // The setter keeps a reference, so the target must outlive parse(). Text that is no number
    // makes stoi throw, which a bench under run_main reports as its failure.
    return add(std::move(name), [&target](std::string const& v) { target = std::stoi(v); });
}

option_list& option_list::add(std::string name, double& target) {
    return add(std::move(name), [&target](std::string const& v) { target = std::stod(v); });
}

option_list& option_list::add(std::string name, std::string& target) {
    return add(std::move(name), [&target](std::string const& v) { target = v; });
}

option_list& option_list::add(std::string name, std::vector<int>& target) {
    return add(std::move(name), [&target](std::string const& v) {
        // A list given on the command line replaces the target's defaults instead of adding to
        // them: "1,4,16" leaves exactly those three.
        target.clear();
        std::stringstream list(v);
        std::string item;
        while (std::getline(list, item, ',')) target.push_back(std::stoi(item));
    });
}

option_list& option_list::flag(std::string name, bool& target) {
    options_.push_back({std::move(name), false, [&target](std::string const&) { target = true; }});
    return *this;
}

void option_list::parse(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
        std::string_view const arg = argv[i];
        auto const known = std::find_if(options_.begin(), options_.end(), [&](option const& o) { return o.name == arg; });
        if (known == options_.end()) throw std::runtime_error(usage_);
        if (!known->takes_value) {
            known->set({});
            continue;
        }
        if (i + 1 >= argc) throw std::runtime_error(std::string(arg) + " needs a value");
        // The increment consumes the value, so the loop goes on with the next option. The value is
        // taken as it stands, even if it looks like an option; when an option is repeated, its
        // setter runs again.
        known->set(argv[++i]);
    }
}

// ---------------------------------------------------------------- figures

double quantile_ms(std::vector<std::uint32_t> const& sorted_us, double q) {
    if (sorted_us.empty()) return 0.0;
    // The position is cut down to a whole index, with no interpolation: for 100 samples and q =
    // 0.99, 98.01 becomes index 98. q must lie between 0 and 1 to stay inside the vector.
    return sorted_us[static_cast<std::size_t>(q * static_cast<double>(sorted_us.size() - 1))] / 1000.0;
}

double max_ms(std::vector<std::uint32_t> const& sorted_us) { return sorted_us.empty() ? 0.0 : sorted_us.back() / 1000.0; }

bool wait_until(std::function<bool()> const& done, clock_type::duration timeout, clock_type::duration step) {
    auto const deadline = clock_type::now() + timeout;
    while (!done() && clock_type::now() < deadline) std::this_thread::sleep_for(step);
    // Asked once more, so a condition that came true during the last sleep still counts. The
    // predicate therefore has to bear being called again after it held.
    return done();
}

// ---------------------------------------------------------------- states

json::object song_slide(int index, bool chorus) {
    return json::object{{"id", "slide-" + std::to_string(index)},
                        {"kind", "song"},
                        {"section", chorus ? "chorus" : "verse"},
                        {"label", chorus ? "Refrain" : "Couplet"},
                        {"text", json::object{{"lines", json::array{"Que ta grâce se lève sur nous comme l'aurore",
                                                                    "Que ton nom soit chanté sur toute la terre"}}}}};
}

namespace {

json::array item_summary(int count) {
    json::array slides;
    for (int i = 0; i < count; ++i) {
        // Slides 0 to 5 come out as Couplet 1, Refrain, Couplet 1, Couplet 2, Refrain, Couplet 2.
        bool const chorus = i % 3 == 1;
        slides.push_back(json::object{
            {"id", "slide-" + std::to_string(i)},
            {"label", chorus ? "Refrain" : "Couplet " + std::to_string(i / 3 + 1)},
            {"section", chorus ? "chorus" : "verse"},
            {"excerpt", "Que ta grâce se lève sur nous comme l'aurore, ligne " + std::to_string(i)}});
    }
    return slides;
}

}  // namespace

std::string state_message(live_state const& live) {
    json::object item{{"id", "song-42"}, {"title", "Que ta grâce se lève"}};
    if (live.slides > 0) item["slides"] = item_summary(live.slides);
    json::object state{{"program", live.program}, {"next", live.next}};
    if (live.program_at) state["programAt"] = *live.program_at;
    state["blackout"] = false;
    state["logo"] = false;
    state["dualLook"] = true;
    state["transition"] = "fade";
    state["background"] = json::object{{"type", "preset"}, {"id", "aurora"}};
    state["item"] = std::move(item);
    state["index"] = live.index;
    state["stage"] = json::object{
        {"message", ""}, {"timer", json::object{{"running", false}, {"startedAt", nullptr}, {"elapsedMs", 0}}}};
    state["brand"] = json::object{{"name", live.brand}, {"tagline", "Bienvenue"}};
    // Must stay the last key: Boost.JSON serializes in insertion order, last_stamp searches from
    // the end, and the hosted bench cuts the text at its closing "0}}" to append a fresh stamp.
    state["updatedAt"] = live.updated_at;
    return json::serialize(json::object{{"type", "state"}, {"state", std::move(state)}});
}

std::optional<std::int64_t> state_stamp(std::string_view text) {
    // Compares raw text, so it relies on type being the first key and on there being no spaces, as
    // json::serialize writes it.
    if (!text.starts_with(R"({"type":"state")")) return std::nullopt;
    return last_stamp(text);
}

std::optional<std::int64_t> last_stamp(std::string_view text) {
    auto const at = text.rfind(R"("updatedAt":)");
    if (at == std::string_view::npos) return std::nullopt;
    std::int64_t stamp = 0;
    // The key with its quotes and colon is 12 characters long. from_chars stops at the first
    // non-digit, so "updatedAt":1234}} gives 1234.
    auto const digits = text.substr(at + 12);
    std::from_chars(digits.data(), digits.data() + digits.size(), stamp);
    return stamp;
}

// ---------------------------------------------------------------- pages

websocket::stream<tcp::socket> blocking_page(net::io_context& io, std::uint16_t port, std::string const& role) {
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
    ws.next_layer().set_option(tcp::no_delay(true));
    ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
    ws.text(true);
    ws.write(net::buffer(R"({"type":"hello","role":")" + role + R"("})"));
    return ws;
}

void async_page::join(tcp::endpoint endpoint, std::string const& target, std::string hello) {
    // Kept in a member because net::buffer only points at the text, which must live until the
    // asynchronous write completes.
    hello_ = std::move(hello);
    beast::get_lowest_layer(ws_).async_connect(endpoint, [self = shared_from_this(), endpoint, target](error_code ec) {
        if (ec) return self->on_failed("connect", ec);
        beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
        self->ws_.async_handshake("127.0.0.1:" + std::to_string(endpoint.port()), target, [self](error_code ec) {
            if (ec) return self->on_failed("handshake", ec);
            self->ws_.text(true);
            self->ws_.async_write(net::buffer(self->hello_), [self](error_code ec, std::size_t) {
                if (ec) return self->on_failed("hello", ec);
                // Called once the hello is written, not once it is answered. Reading starts
                // afterwards, so on_message cannot come before on_joined.
                self->on_joined();
                self->do_read();
            });
        });
    });
}

void async_page::close() {
    error_code ec;
    // Drops the TCP connection without a WebSocket close frame. A pending read then completes with
    // an error and reaches on_ended.
    beast::get_lowest_layer(ws_).socket().close(ec);
}

void async_page::on_failed(char const* step, error_code ec) { std::cerr << step << ": " << ec.message() << "\n"; }

void async_page::do_read() {
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec) return self->on_ended(ec);
        auto const data = self->buffer_.data();
        // The view points into buffer_ and is valid only until the consume below; an override that
        // keeps the text must copy it.
        self->on_message({static_cast<char const*>(data.data()), data.size()});
        self->buffer_.consume(self->buffer_.size());
        self->do_read();
    });
}

client_threads::client_threads(int count) {
    for (int t = 0; t < count; ++t) contexts_.push_back(std::make_unique<net::io_context>(1));
    // The guards come before the threads: run() on a context without work would return at once and
    // its thread would end before a page was posted.
    for (auto& io : contexts_) guards_.push_back(net::make_work_guard(*io));
    for (auto& io : contexts_) threads_.emplace_back([&io] { io->run(); });
}

client_threads::~client_threads() { halt(); }

void client_threads::halt() {
    // Stopping the contexts first makes run() return with handlers still pending, so the joins in
    // stop() do not wait for open pages.
    for (auto& io : contexts_) io->stop();
    stop();
}

void client_threads::stop() {
    // Without its guard, run() returns when the last pending operation is done, so a page still
    // reading holds up the join. The joinable check lets the destructor come through here again
    // after an explicit stop().
    for (auto& guard : guards_) guard.reset();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

}  // namespace corvela::bench
