// corvela-server: serves the pages, relays the live link and stores media.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <variant>

#include "backups/backup_store.hpp"
#include "sessions/listener.hpp"
#include "live/live_state.hpp"
#include "process/memory_trim.hpp"
#include "process/parent_watch.hpp"
#include "redis/redis_link.hpp"
#include "redis/redis_relay_bus.hpp"
#include "redis/redis_room_records.hpp"
#include "process/run_loop.hpp"
#include "sessions/server_context.hpp"
#include "sqlite/sqlite_room_records.hpp"
#include "tls/tls_context.hpp"

namespace {

int die(std::string const& message, int status) {
    std::cerr << "corvela-server : " << message << std::endl;
    return status;
}

// Uploads cut short by a crash leave their temporary file; nothing else would remove it.
// Hosted rooms keep their media one folder down. A folder shared with other instances
// holds their uploads under way too: only files older than any upload can be go then.
void remove_stale_uploads(std::filesystem::path const& media_dir, bool rooms_below, bool shared) {
    auto const cutoff = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(media_dir, ec)) {
        auto const name = entry.path().filename().string();
        if (name.rfind(".upload-", 0) == 0) {
            std::error_code time_error;
            if (!shared || entry.last_write_time(time_error) < cutoff) std::filesystem::remove(entry.path(), ec);
        } else if (rooms_below && entry.is_directory(ec)) {
            remove_stale_uploads(entry.path(), false, shared);
        }
    }
}

// Expired rooms go at start and then once per interval.
void schedule_sweep(net::steady_timer& timer, corvela::hosted_rooms& rooms, std::chrono::hours interval) {
    timer.expires_after(interval);
    timer.async_wait([&timer, &rooms, interval](error_code ec) {
        if (ec) return;
        try {
            rooms.sweep();
        } catch (std::exception const& e) {
            std::cerr << "corvela-server : nettoyage des espaces impossible : " << e.what() << std::endl;
        }
        schedule_sweep(timer, rooms, interval);
    });
}

// Every page holds a descriptor, and the usual soft limit of 1 024 is reached by a
// thousand pages; the hard limit is what the system allows us.
void raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    // Taken first, before anything can give the parent time to die unnoticed.
    pid_t const parent = getppid();
    std::signal(SIGPIPE, SIG_IGN);
    raise_descriptor_limit();

    try {
        auto parsed = corvela::parse_command_line(argc, argv);
        if (auto* error = std::get_if<corvela::command_line_error>(&parsed)) return die(error->message, 2);
        if (std::holds_alternative<corvela::help_requested>(parsed)) {
            std::cout << corvela::usage_text();
            return EXIT_SUCCESS;
        }
        if (std::holds_alternative<corvela::version_requested>(parsed)) {
            std::cout << corvela::version_line();
            return EXIT_SUCCESS;
        }
        auto options = std::get<corvela::server_options>(std::move(parsed));

        std::error_code fs_error;
        auto const media_dir = options.data_dir / "media";
        std::filesystem::create_directories(media_dir, fs_error);
        if (fs_error)
            return die("impossible de créer le dossier de données " + media_dir.string() + " : " +
                           fs_error.message(),
                       1);
        remove_stale_uploads(media_dir, options.hosted, options.redis.has_value());

        // The io_context comes first, for the hub's strands, but must also go first: the
        // sessions still referenced by pending handlers go with it and leave the hub, which
        // by then is stopped so as not to talk to them while they are torn down.
        auto io_owner = std::make_unique<net::io_context>(static_cast<int>(options.threads));
        net::io_context& io = *io_owner;
        corvela::server_context context{
            options, corvela::relay_hub(corvela::now_ms(), io, options.threads, corvela::relay_limits::from(options))};
        std::shared_ptr<corvela::redis_link> redis;  // with --redis
        struct teardown {
            corvela::relay_hub& hub;
            std::shared_ptr<corvela::redis_link>& redis;
            std::unique_ptr<net::io_context> io;
            ~teardown() {
                // Sessions torn down with the io_context leave the hub, which must not pass
                // that on to a bus that may be gone by then.
                hub.attach(nullptr);
                hub.release_executors();  // strand handles go before the io_context that owns their state
                if (redis) redis->release();
                io.reset();
            }
        } teardown{context.hub, redis, std::move(io_owner)};
        context.media_dir = std::filesystem::canonical(media_dir);
        context.download_dir = std::filesystem::absolute(options.data_dir / "download");
        context.backups_dir = std::filesystem::absolute(options.data_dir / "backups");
        if (!options.hosted) corvela::remove_stale_backup_uploads(context.backups_dir);
        context.static_root = std::filesystem::canonical(options.static_dir, fs_error);
        if (fs_error) {
            // The relay and the API still work; the pages answer 404 until the folder exists.
            std::cerr << "corvela-server : dossier --static introuvable : " << options.static_dir.string()
                      << std::endl;
            context.static_root = std::filesystem::absolute(options.static_dir);
        }

        if (options.tls()) {
            std::string tls_error;
            context.tls = corvela::load_tls_context(options.tls_certificate, options.tls_key, tls_error);
            if (!context.tls) return die(tls_error, 1);
        }

        net::steady_timer sweep_timer(io);
        std::shared_ptr<corvela::redis_relay_bus> bus;
        if (options.hosted) {
            std::unique_ptr<corvela::room_records> records;
            if (options.redis) {
                redis = std::make_shared<corvela::redis_link>(io, *options.redis, corvela::redis_timing::from(options));
                bus = std::make_shared<corvela::redis_relay_bus>(redis, context.hub, context.options);
                context.hub.attach(bus.get());
                bus->start();
                records = std::make_unique<corvela::redis_room_records>(redis, options.rooms_per_hour, corvela::now_ms);
            } else {
                std::string store_error;
                auto store =
                    corvela::room_store::open(options.data_dir / "rooms.sqlite", corvela::now_ms, store_error);
                if (!store) return die(store_error, 1);
                records = std::make_unique<corvela::sqlite_room_records>(std::move(store), context.media_dir,
                                                                         options.rooms_per_hour, corvela::now_ms);
            }
            context.hosted = std::make_unique<corvela::hosted_rooms>(std::move(records), context.hub,
                                                                     context.options, context.media_dir,
                                                                     corvela::now_ms);
        }

        corvela::memory_trim trim(io);
        trim.start();

        auto server = std::make_shared<corvela::listener>(io, context);
        std::string error;
        tcp::endpoint const endpoint{net::ip::make_address(options.bind_address), options.port};
        if (!server->open(endpoint, error)) return die(error, 1);
        context.port = server->port();

        // Expired rooms go first, then the server listens, and says so on one line.
        auto serve = [&] {
            auto listen = [&] {
                server->run();
                std::cout << "corvela-server : à l'écoute sur " << (options.tls() ? "https://" : "http://")
                          << options.bind_address << ":" << context.port << std::endl;
            };
            if (!context.hosted) return listen();
            context.hosted->sweep([&io, listen] { net::post(io, listen); });
            schedule_sweep(sweep_timer, *context.hosted, options.room_sweep_interval);
        };
        net::steady_timer start_wait(io);
        std::atomic<bool> serving{false};
        if (redis) {
            // Served once Redis is there, or after a while without it: rooms then answer 503
            // until it comes.
            auto serve_once = [&] {
                if (serving.exchange(true)) return;
                start_wait.cancel();
                serve();
            };
            redis->on_available([&io, serve_once] { net::post(io, serve_once); });
            start_wait.expires_after(options.redis_start_wait);
            start_wait.async_wait([serve_once](error_code ec) {
                if (!ec) serve_once();
            });
            redis->start();
        } else {
            net::post(io, serve);
        }

        net::signal_set signals(io, SIGINT, SIGTERM);
        std::unique_ptr<corvela::parent_watch> watch;
        auto stop = [&] {
            server->stop();
            sweep_timer.cancel();
            trim.stop();
            start_wait.cancel();
            if (bus) bus->stop();
            if (redis) redis->stop();
            signals.cancel();
            if (watch) watch->stop();
            context.hub.stop();
            io.stop();
        };
        signals.async_wait([&](error_code ec, int) {
            if (!ec) stop();
        });
        if (options.exit_with_parent) {
            watch = std::make_unique<corvela::parent_watch>(io, parent, [&] {
                std::cerr << "corvela-server : le processus parent s'est terminé, arrêt" << std::endl;
                stop();
            });
            if (!watch->start(error)) return die(error, 1);
        }

        std::vector<std::thread> workers;
        for (unsigned i = 1; i < options.threads; ++i)
            workers.emplace_back([&io] { corvela::run_until_stopped(io); });
        corvela::run_until_stopped(io);
        for (auto& worker : workers) worker.join();
        return EXIT_SUCCESS;
    } catch (std::exception const& e) {
        return die(e.what(), 1);
    }
}
