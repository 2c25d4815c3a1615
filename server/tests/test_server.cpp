/*
 * Starts real server and Redis processes for tests and talks to them over loopback with blocking
 * helpers. Children go through spawn, which redirects their output, and wait_for, which polls for
 * their end and reaps them. The server's port is read from the line it prints, while Redis gets a
 * port chosen beforehand and is polled with PING. One-shot HTTP and raw exchanges share
 * with_connection; the WebSocket client keeps one read pending, whose handler runs only while the
 * client's own methods drive its io_context. A pid_ of -1 means no child, which makes stopping
 * repeatable.
 */
#include "test_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <hiredis/hiredis.h>
#include <gtest/gtest.h>

// POSIX leaves this declaration to the program; spawn passes it on so that children inherit the
// test's environment.
extern char** environ;

namespace corvela::testing {

namespace fs = std::filesystem;

fs::path make_temp_dir(std::string const& tag) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and that same
    // string then holds the final path.
    std::string pattern = (fs::temp_directory_path() / ("corvela-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void write_file(fs::path const& path, std::string const& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {

// A negative descriptor leaves that stream shared with the test process. args[0] must be a path,
// since posix_spawn does not search PATH.
pid_t spawn(std::vector<std::string> const& args, int stdout_fd, int stderr_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
    // The pointers borrow the strings in args, which outlive the call; the closing null marks the
    // end of the list for the child.
    std::vector<char*> argv;
    for (auto const& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int const rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");
    return pid;
}

// waitpid with a deadline; the exit code, -1 for a signal, nullopt on timeout.
std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs. A successful call reaps it, so a pid must be
        // waited for only once; a second wait would just run into the deadline.
        pid_t const done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

std::string server_binary() { return CORVELA_SERVER_BINARY; }

}  // namespace

process_result run_server_to_end(std::vector<std::string> const& args, std::chrono::milliseconds timeout) {
    auto const dir = make_temp_dir("run");
    // Output goes to files instead of pipes: nobody reads while the child runs, and a full pipe
    // would block it until the timeout.
    auto const err_path = dir / "stderr.txt";
    auto const out_path = dir / "stdout.txt";
    int const err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int const out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> full{server_binary()};
    full.insert(full.end(), args.begin(), args.end());
    pid_t const pid = spawn(full, out_fd, err_fd);
    close(err_fd);
    close(out_fd);
    process_result result;
    auto const code = wait_for(pid, timeout);
    if (!code) {
        kill(pid, SIGKILL);
        // This wait only reaps the killed child; its result is dropped so that the timeout stays
        // visible below.
        wait_for(pid, 2s);
    }
    // A value of 0 or more is the server's own exit code, -1 means a signal ended it, and -2 means
    // it outlived the timeout.
    result.exit_code = code.value_or(-2);
    result.standard_output = read_file(out_path);
    result.standard_error = read_file(err_path);
    fs::remove_all(dir);
    return result;
}

// Lays out the static files, then starts the server. The data folder is only named here, not
// created.
test_server::test_server(std::vector<std::string> extra_args) {
    root_ = make_temp_dir("server");
    static_dir_ = root_ / "static";
    data_dir_ = root_ / "data";
    write_file(static_dir_ / "index.html", "<!doctype html><html lang=\"fr\"><div id=\"root\"></div></html>");
    write_file(static_dir_ / "assets/app-abc123.js", "console.log('corvela');");
    write_file(static_dir_ / "assets/app-abc123.css", "body{}");
    write_file(static_dir_ / "sw.js", "self.addEventListener('install',()=>{});");
    write_file(static_dir_ / "registerSW.js", "navigator.serviceWorker;");
    write_file(static_dir_ / "manifest.webmanifest", "{\"name\":\"Corvela\"}");
    write_file(static_dir_ / "icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    write_file(root_ / "secret.txt", "secret");
    // The link sits in the static folder but leads to a file above it, for tests of escapes.
    fs::create_symlink(root_ / "secret.txt", static_dir_ / "leak.txt");

    // Port 0 lets the system choose a free port, so servers of parallel tests cannot collide;
    // start() reads back the real one.
    args_ = {server_binary(), "--port", "0",  "--bind", "127.0.0.1", "--static",
             static_dir_.string(), "--data", data_dir_.string(),
             // The raw requests of the tests say "Host: x" for short.
             "--allow-host", "x"};
    args_.insert(args_.end(), extra_args.begin(), extra_args.end());
    start();
}

// The data folder survives, but port() changes and standard_error() begins anew, because start()
// truncates the file.
void test_server::restart() {
    stop();
    start();
}

void test_server::start() {
    auto const& args = args_;

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    int const err_fd = open((root_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = spawn(args, pipe_fds[1], err_fd);
    // Only the child may hold the write end now. Otherwise read would never report the end of the
    // stream if the server died early, and the loop would wait out its ten seconds.
    close(pipe_fds[1]);
    close(err_fd);

    // The server prints one line once it listens; its port is at the end.
    std::string line;
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    // A read may deliver part of the line, so the newline is awaited; without it a port such as
    // 40123 could be taken as 401.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        // The short poll brings control back to the deadline check even when the server prints
        // nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char c[256];
        ssize_t const n = read(pipe_fds[0], c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);  // later lines go nowhere; the server ignores SIGPIPE
    auto const colon = line.rfind(':');
    if (line.find('\n') == std::string::npos || colon == std::string::npos) {
        // When the constructor throws, the destructor does not run, so the child is ended here.
        // Stopping first also lets the message include all it wrote to standard error.
        stop();
        throw std::runtime_error("server did not start: " + line + standard_error());
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    listening_line_ = line.substr(0, line.find('\n'));
}

test_server::~test_server() {
    stop();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

std::string test_server::standard_error() const { return read_file(root_ / "stderr.txt"); }

// A line like "VmRSS:   5120 kB" gives 5120: substr drops the six-character label, and stol skips
// the blanks and stops before the unit. Without such a line the result is -1.
long test_server::resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int test_server::stop() {
    // This guard matters beyond repeated calls: kill with -1 would signal every process the user
    // may signal, and 0 the test's own process group.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    auto code = wait_for(pid_, 5s);
    if (!code) {
        kill(pid_, SIGKILL);
        wait_for(pid_, 5s);
    }
    pid_ = -1;
    return code.value_or(-1);
}

// SIGKILL cannot be caught, so none of the server's shutdown code runs. A restart() afterwards
// still works, since stop() then returns at once.
void test_server::kill_hard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    wait_for(pid_, 5s);
    pid_ = -1;
}

std::shared_ptr<ssl::context> tls_client_context(fs::path const& certificate) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->load_verify_file(certificate.string());
    // Asio does not verify the peer by default; without this line the certificate and name checks
    // would have no effect.
    context->set_verify_mode(ssl::verify_peer);
    context->set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    return context;
}

namespace {

// Binding to port 0 makes the system pick a port. The acceptor closes on return, which frees the
// port for the process about to use it.
std::uint16_t free_port() {
    net::io_context io;
    tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// Arrays are flattened recursively with spaces between elements: 1, nil and "a" become "1 nil a".
// Strings, statuses and errors take the default branch, where the explicit length keeps zero
// bytes.
std::string reply_text(redisReply const* reply) {
    if (!reply) return "no reply";
    switch (reply->type) {
        case REDIS_REPLY_INTEGER: return std::to_string(reply->integer);
        case REDIS_REPLY_NIL: return "nil";
        case REDIS_REPLY_ARRAY: {
            std::string out;
            for (std::size_t i = 0; i < reply->elements; ++i) out += (i ? " " : "") + reply_text(reply->element[i]);
            return out;
        }
        default: return std::string(reply->str, reply->len);
    }
}

}  // namespace

bool redis_process::installed() { return access("/usr/bin/redis-server", X_OK) == 0; }

redis_process::redis_process() {
    dir_ = make_temp_dir("redis");
    // The port is chosen once, here and not in start(), so url() stays valid when Redis is started
    // again.
    port_ = free_port();
    start();
}

void redis_process::start() {
    // The log is appended to, so it covers every start of this object, and a failed start quotes
    // all of it.
    int const log = open((dir_ / "redis.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The empty save setting turns off periodic snapshots, and "--dir" is where an explicit save
    // lands and is loaded from. Without daemonizing, pid_ remains the real server and not a parent
    // that has already exited.
    pid_ = spawn({"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir",
                  dir_.string(), "--save", "", "--appendonly", "no", "--daemonize", "no"},
                 log, log);
    close(log);
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Until Redis accepts connections this gives "no connection", and while it loads saved
        // data it answers with an error, so PONG means it is ready for commands.
        if (command({"PING"}) == "PONG") return;
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("redis-server did not start: " + read_file(dir_ / "redis.log"));
}

// Each call opens and closes its own connection, so connection state such as a selected database
// does not carry over to the next call.
std::string redis_process::command(std::vector<std::string> const& args) const {
    timeval const timeout{2, 0};
    redisContext* context = redisConnectWithTimeout("127.0.0.1", port_, timeout);
    if (!context || context->err) {
        if (context) redisFree(context);
        return "no connection";
    }
    // Passing lengths beside the pointers sends each argument exactly, including empty ones,
    // blanks and zero bytes, with no format string to escape.
    std::vector<char const*> argv;
    std::vector<std::size_t> lengths;
    for (auto const& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    // The text is copied out before the reply is freed. hiredis gives a null reply when the
    // connection ends first, which becomes "no reply".
    std::string text = reply_text(reply);
    if (reply) freeReplyObject(reply);
    redisFree(context);
    return text;
}

void redis_process::shutdown_saving() {
    if (pid_ <= 0) return;
    // A successful SHUTDOWN closes the connection without answering, so the reply is ignored and
    // the end of the process is what counts.
    command({"SHUTDOWN", "SAVE"});
    if (!wait_for(pid_, 5s)) {
        kill(pid_, SIGKILL);
        wait_for(pid_, 5s);
    }
    pid_ = -1;
}

redis_process::~redis_process() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!wait_for(pid_, 5s)) {
            kill(pid_, SIGKILL);
            wait_for(pid_, 5s);
        }
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

namespace {

// Runs `use` on a connected stream: the socket itself, or TLS over it once its
// handshake is done.
template <class Use>
auto with_connection(std::uint16_t port, ssl::context* tls, Use use) {
    // The io_context is declared first so that it outlives the socket and stream built on it.
    // `use` is compiled for both stream types and must return the same type for each.
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    if (!tls) return use(io, socket);
    tls_socket stream(std::move(socket), *tls);
    stream.handshake(ssl::stream_base::client);
    return use(io, stream);
}

}  // namespace

string_response http_request(std::uint16_t port, http::verb method, std::string const& target, std::string body,
                             std::vector<std::pair<std::string, std::string>> headers, ssl::context* tls) {
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, "127.0.0.1");
    // set replaces a field of the same name, so a caller can override the Host given above.
    for (auto const& [name, value] : headers) request.set(name, value);
    request.body() = std::move(body);
    // Must follow the body, because it derives Content-Length from it.
    request.prepare_payload();
    return with_connection(port, tls, [&](net::io_context&, auto& stream) {
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Raises Beast's default limit for response bodies to 64 MiB, so larger downloads do not
        // fail in the parser.
        parser.body_limit(64 * 1024 * 1024);
        // A HEAD response may announce a length with no body after it; without skip the read would
        // wait for bytes that never come.
        if (method == http::verb::head) parser.skip(true);
        http::read(stream, buffer, parser);
        return parser.release();
    });
}

std::string raw_exchange(std::uint16_t port, std::string const& bytes, std::chrono::milliseconds timeout,
                         ssl::context* tls) {
    return with_connection(port, tls, [&](net::io_context& io, auto& stream) {
        net::write(stream, net::buffer(bytes));
        std::string received;
        std::array<char, 4096> chunk;
        // Each completed read starts the next, and an error, including the server's close, ends
        // the chain. run_for then has no work left and returns before the timeout. The captured
        // locals stay valid because handlers run only inside that call.
        std::function<void()> read_more = [&] {
            stream.async_read_some(net::buffer(chunk), [&](error_code ec, std::size_t n) {
                received.append(chunk.data(), n);
                if (!ec) read_more();
            });
        };
        read_more();
        io.run_for(timeout);
        return received;
    });
}

template <class NextLayer>
basic_ws_client<NextLayer>::basic_ws_client(std::uint16_t port, std::string const& target, std::string const& origin)
    requires std::same_as<NextLayer, tcp::socket>
    : ws_(io_) {
    // The decorator acts on the upgrade request, so it has to be set before open() performs the
    // handshake.
    if (!origin.empty())
        ws_.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    open(port, target);
}

template <class NextLayer>
basic_ws_client<NextLayer>::basic_ws_client(ssl::context& tls, std::uint16_t port, std::string const& target)
    requires std::same_as<NextLayer, tls_socket>
    : ws_(io_, tls) {
    open(port, target);
}

// The layers come up from the bottom: TCP, then TLS if present, then the WebSocket upgrade.
// Reading starts last, as it needs an open WebSocket.
template <class NextLayer>
void basic_ws_client<NextLayer>::open(std::uint16_t port, std::string const& target) {
    beast::get_lowest_layer(ws_).connect({net::ip::make_address("127.0.0.1"), port});
    if constexpr (std::same_as<NextLayer, tls_socket>) ws_.next_layer().handshake(ssl::stream_base::client);
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
    start_read();
}

template <class NextLayer>
void basic_ws_client<NextLayer>::start_read() {
    ws_.async_read(buffer_, [this](error_code ec, std::size_t) {
        if (ec) {
            closed_ = true;
            return;
        }
        // The message is copied out and the buffer emptied before the next read, which appends;
        // otherwise the second inbox entry would hold both messages.
        inbox_.push_back(beast::buffers_to_string(buffer_.data()));
        buffer_.consume(buffer_.size());
        start_read();
    });
}

template <class NextLayer>
void basic_ws_client<NextLayer>::send(std::string const& text) {
    bool done = false;
    // The write is asynchronous so that the pending read can go on beside it. The loop below may
    // run read handlers first, so it waits for `done`, and messages arriving meanwhile land in
    // inbox_.
    ws_.async_write(net::buffer(text), [&](error_code ec, std::size_t) {
        done = true;
        if (ec) closed_ = true;
    });
    auto const deadline = std::chrono::steady_clock::now() + 5s;
    while (!done && std::chrono::steady_clock::now() < deadline) io_.run_one_for(100ms);
    if (!done) ADD_FAILURE() << "write did not finish";
}

// Messages already queued are handed out first, even after the socket has closed. Nothing is
// returned on timeout or on a close with an empty inbox; text that is not a JSON object throws.
template <class NextLayer>
std::optional<json::object> basic_ws_client<NextLayer>::next(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (inbox_.empty() && !closed_ && std::chrono::steady_clock::now() < deadline)
        io_.run_one_for(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (inbox_.empty()) return std::nullopt;
    std::string text = std::move(inbox_.front());
    inbox_.pop_front();
    return json::parse(text).as_object();
}

template <class NextLayer>
json::object basic_ws_client<NextLayer>::next_of(std::string const& type, std::chrono::milliseconds timeout) {
    // One deadline covers all skipped messages: with 2 s, another type arriving after 1.5 s leaves
    // 0.5 s. Skipped messages are gone for later calls.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto message = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        if (!message) break;
        if (message->at("type") == type.c_str()) return *message;
    }
    ADD_FAILURE() << "no \"" << type << "\" message arrived";
    // ADD_FAILURE does not end the test, so the caller goes on with an empty object.
    return {};
}

// A message queued earlier also breaks the silence, and the one found is consumed. A closed socket
// with an empty inbox counts as silent at once.
template <class NextLayer>
bool basic_ws_client<NextLayer>::silent_for(std::chrono::milliseconds quiet) { return !next(quiet).has_value(); }

template <class NextLayer>
void basic_ws_client<NextLayer>::send_hello(std::string const& role, std::string const& key) {
    send(json::serialize(json::object{{"type", "hello"}, {"role", role}, {"key", key}}));
}

template <class NextLayer>
json::object basic_ws_client<NextLayer>::hello(std::string const& role) {
    send(json::serialize(json::object{{"type", "hello"}, {"role", role}}));
    // Anything that arrives before the welcome is discarded by next_of.
    return next_of("welcome");
}

template <class NextLayer>
json::object basic_ws_client<NextLayer>::hello_as_control(std::string const& page_id) {
    send(json::serialize(json::object{{"type", "hello"}, {"role", "control"}, {"pageId", page_id}}));
    return next_of("welcome");
}

template <class NextLayer>
std::optional<std::uint16_t> basic_ws_client<NextLayer>::wait_closed(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
        // Unread messages are dropped while the read chain keeps running, since only a read can
        // notice the close.
        inbox_.clear();
        io_.run_one_for(50ms);
    }
    if (!closed_) {
        ADD_FAILURE() << "the server did not close the socket";
        return std::nullopt;
    }
    // No code means the connection ended without a close frame or the frame carried none. This
    // gives nullopt like the timeout, but without failing the test.
    if (ws_.reason().code == websocket::close_code::none) return std::nullopt;
    return static_cast<std::uint16_t>(ws_.reason().code);
}

// The member templates are defined only in this source, and the header declares both instances
// extern, so other tests link to these. Each instance takes only the constructor whose requires
// clause it meets.
template class basic_ws_client<tcp::socket>;
template class basic_ws_client<tls_socket>;

}  // namespace corvela::testing
