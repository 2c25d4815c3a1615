// Stands in for corvela-server in the host's tests. It records its pid and
// arguments, prints known text (with invalid UTF-8 and a character split
// across two writes) to stdout and stderr, then behaves as asked by
// CORVELA_STAND_IN_MODE:
//   serve (default)  HTTP and WebSocket on 127.0.0.1:<--port>; SIGTERM or
//                    SIGINT ends it with status 0, as the real server
//   idle             sleeps; SIGTERM or SIGINT ends it with status 0
//   idle:default-sigterm   sleeps; SIGTERM's default action ends it
//   idle:ignore-sigterm    sleeps and ignores SIGTERM: only SIGKILL ends it
//   exit:<code>      exits with that code
//   signal:<number>  dies by that signal
// With --exit-with-parent it ends when its parent does, as the real server.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void say(FILE* stream, const char* text) {
    std::fputs(text, stream);
    std::fflush(stream);
}

void record(const std::vector<std::string>& arguments) {
    const char* path = std::getenv("CORVELA_STAND_IN_RECORD");
    if (!path) return;
    // Written whole under a temporary name, so a reader never sees half of it.
    std::string partial = std::string(path) + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << getpid() << '\n';
        for (const auto& argument : arguments) out << argument << '\n';
    }
    std::rename(partial.c_str(), path);
}

void answer_info(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
    static const char body[] = "{\"addresses\":[],\"port\":8080,\"standIn\":true}";
    soup_message_headers_append(soup_server_message_get_response_headers(message), "Access-Control-Allow-Origin", "*");
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, body, std::strlen(body));
    soup_server_message_set_status(message, 200, nullptr);
}

void answer_page(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
    static const char body[] =
        "<!doctype html><meta charset=utf-8><title>stand-in output</title>"
        "<body style=\"margin:0;background:#000;color:#fff;font:48px sans-serif\">stand-in output</body>";
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, body, std::strlen(body));
    soup_server_message_set_status(message, 200, nullptr);
}

void echo_message(SoupWebsocketConnection* connection, gint type, GBytes* bytes, gpointer) {
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data, size);
    soup_websocket_connection_send_text(connection, ("echo:" + text).c_str());
}

void on_websocket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer) {
    g_object_ref(connection);  // released when it closes
    g_signal_connect(connection, "message", G_CALLBACK(echo_message), nullptr);
    g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }),
                     nullptr);
    soup_websocket_connection_send_text(connection, "hello from the stand-in");
}

int serve(int port) {
    SoupServer* server = soup_server_new("server-header", "corvela-stand-in", nullptr);
    soup_server_add_handler(server, "/api/info", answer_info, nullptr, nullptr);
    soup_server_add_handler(server, "/output", answer_page, nullptr, nullptr);
    soup_server_add_websocket_handler(server, "/ws", nullptr, nullptr, on_websocket, nullptr, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    GError* failure = nullptr;
    if (!soup_server_listen(server, address, SoupServerListenOptions(0), &failure)) {
        std::fprintf(stderr, "stand-in cannot listen on %d: %s\n", port, failure->message);
        return 3;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    say(stdout, "stand-in stopping\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    pid_t parent = getppid();
    int port = 0;
    bool exit_with_parent = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--port" && i + 1 < arguments.size()) port = std::atoi(arguments[i + 1].c_str());
        if (arguments[i] == "--exit-with-parent") exit_with_parent = true;
    }
    if (exit_with_parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) return 0;  // the parent went before the request took hold
    }
    record(arguments);

    say(stdout, "stand-in ready\n");
    say(stdout, "bad \xFF\xFE bytes\n");
    say(stderr, "stand-in warning\n");
    say(stdout, "split \xC3");
    usleep(100 * 1000);  // the two halves of "é" arrive as two reads
    say(stdout, "\xA9 done\n");

    std::string mode = std::getenv("CORVELA_STAND_IN_MODE") ? std::getenv("CORVELA_STAND_IN_MODE") : "serve";
    if (mode.rfind("exit:", 0) == 0) return std::atoi(mode.c_str() + 5);
    if (mode.rfind("signal:", 0) == 0) {
        int sig = std::atoi(mode.c_str() + 7);
        signal(sig, SIG_DFL);
        raise(sig);
        return 0;
    }
    if (mode.rfind("idle", 0) == 0) {
        if (mode == "idle") {
            auto stop = +[](int) {
                static const char line[] = "stand-in stopping\n";
                (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
                _exit(0);
            };
            signal(SIGTERM, stop);
            signal(SIGINT, stop);
        } else if (mode == "idle:ignore-sigterm") {
            signal(SIGTERM, SIG_IGN);
        }
        for (;;) pause();
    }
    return serve(port);
}
