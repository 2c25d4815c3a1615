// The hosted rooms' store when it fails, and the limits it keeps: a database locked by
// another process, a full disk, uploads that start together, a restart.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "hosted_test_support.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;

// Compared whole against the "error" field of each 503, so the server's wording and this text have
// to change together.
constexpr std::string_view unavailable = "Service momentanément indisponible, réessayez dans un instant.";

// Counts matches that don't overlap, since each search resumes after the previous match: "aa" is
// found twice in "aaaa". The searched text must not be empty, or the search would resume at the
// same place and never end.
std::size_t occurrences(std::string const& text, std::string_view what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// The body is parsed only once the status is right: another answer may not be JSON, and the
// exception from parsing it would end the test early.
void expect_unavailable(string_response const& answer) {
    EXPECT_EQ(answer.result(), http::status::service_unavailable) << answer.body();
    EXPECT_EQ(answer[http::field::retry_after], "2");
    if (answer.result() == http::status::service_unavailable)
        EXPECT_EQ(json::parse(answer.body()).at("error").as_string(), unavailable);
}

// Hands back the answer whatever its status, so the tests can expect 201, 429 or 503 from the same
// request.
string_response create_room_answer(test_server const& server) {
    return http_request(server.port(), http::verb::post, "/api/rooms", R"({"name":"x"})",
                        {{"Content-Type", "application/json"}});
}

// A directory that does not exist yields no entries through the error code, so it counts as having
// no leftovers.
bool upload_leftovers(fs::path const& dir) {
    std::error_code ec;
    for (auto const& entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.path().filename().string().starts_with(".upload-")) return true;
    return false;
}

// The room is created before the lock is taken, because the calls that follow need its id and its
// tokens.
TEST(HostedStore, ADatabaseLockedByAnotherProcessAnswers503AndTheServerLivesOn) {
    test_server server({"--hosted"});
    room const a = create_room(server);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((server.data_dir() / "rooms.sqlite").c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once. A plain BEGIN would hold nothing until its first
    // statement, and the calls below would not meet a locked database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Each call waits out the store's busy timeout first.
    expect_unavailable(create_room_answer(server));
    expect_unavailable(call(server, http::verb::get, "/api/r/" + a.id + "/info", a.control));
    expect_unavailable(call(server, http::verb::post, "/api/r/" + a.id + "/rotate", a.control, "{}"));
    expect_unavailable(upload(server, a.id, a.control, 1000));
    // 1013 is the WebSocket close code for "try again later", the counterpart of the 503 above.
    EXPECT_EQ(greet(server, a.id, "output", a.view).close_code, 1013);
    std::string const said = server.standard_error();
    // Five calls have failed by now, yet the outage may be logged only once.
    EXPECT_EQ(occurrences(said, "database is locked"), 1u) << said;

    // Releases the lock with nothing written. The server has not been restarted, so the same
    // process has to recover.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(greet(server, a.id, "output", a.view).welcomed);
    EXPECT_EQ(create_room_answer(server).result(), http::status::created);
}

// A tmpfs of its own, unmounted at the end; skips the test where mounting is not allowed.
class small_disk {
public:
    explicit small_disk(std::size_t bytes) : dir_(make_temp_dir("disk")) {
        std::string const size = "size=" + std::to_string(bytes);
        mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, size.c_str()) == 0;
        // errno is read straight after the mount, before another call can change it.
        if (!mounted_) reason_ = std::strerror(errno);
    }
    // The unmount comes first, as a directory that is still a mount point cannot be removed.
    // MNT_DETACH lets it go even if files on it are open, and the error code keeps the destructor
    // from throwing.
    ~small_disk() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool mounted() const { return mounted_; }
    std::string const& reason() const { return reason_; }
    fs::path const& dir() const { return dir_; }
    // Takes every byte left with one file.
    void fill() {
        int const fd = open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // A failure here leaves fill() only; the calling test carries on.
        ASSERT_GE(fd, 0);
        std::string const block(4096, 'f');
        // Whole blocks go first for speed, until a write fails or falls short; single bytes then
        // take what a block could not.
        for (std::size_t step : {block.size(), std::size_t{1}})
            while (write(fd, block.data(), step) == static_cast<ssize_t>(step)) {
            }
        close(fd);
    }
    void free_up() { fs::remove(dir_ / "filler"); }

private:
    fs::path dir_;
    bool mounted_ = false;
    std::string reason_;
};

TEST(HostedStore, AFullDiskAnswers503ForRoomsAnd507ForUploads) {
    // Declared before the server, so it is destroyed after it and the mount outlives the server
    // object.
    small_disk disk(4 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs for a full disk cannot be mounted here: " << disk.reason();
    test_server server({"--hosted", "--data", disk.dir().string()});
    room const a = create_room(server);

    disk.fill();
    expect_unavailable(create_room_answer(server));
    // Asked twice, so that the single log line expected below covers a repeated failure.
    expect_unavailable(create_room_answer(server));
    auto const stored = upload(server, a.id, a.control, 512 * 1024);
    EXPECT_EQ(stored.result(), http::status::insufficient_storage) << stored.body();
    EXPECT_EQ(json::parse(stored.body()).at("error").as_string(), "Espace disque insuffisant sur le serveur.");
    EXPECT_FALSE(upload_leftovers(disk.dir() / "media"));
    std::string const said = server.standard_error();
    EXPECT_EQ(occurrences(said, "database or disk is full"), 1u) << said;
    // The failed upload has a log line of its own, apart from the database's.
    EXPECT_EQ(occurrences(said, "média non enregistré"), 1u) << said;

    disk.free_up();
    EXPECT_EQ(create_room_answer(server).result(), http::status::created);
    // The same size as the upload refused above, so only the lack of space can have caused that
    // refusal.
    EXPECT_EQ(upload(server, a.id, a.control, 512 * 1024).result(), http::status::ok);
}

// Without --hosted the upload goes to /api/media, with no room and no token.
TEST(HostedStore, ALocalUploadOnAFullDiskAnswers507) {
    small_disk disk(2 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs for a full disk cannot be mounted here: " << disk.reason();
    test_server server({"--data", disk.dir().string()});
    disk.fill();
    auto const answer = http_request(server.port(), http::verb::post, "/api/media", png_of(256 * 1024),
                                     {{"Content-Type", "image/png"}});
    EXPECT_EQ(answer.result(), http::status::insufficient_storage) << answer.body();
    EXPECT_FALSE(upload_leftovers(disk.dir() / "media"));
    EXPECT_EQ(occurrences(server.standard_error(), "média non enregistré"), 1u) << server.standard_error();
}

TEST(HostedStore, UploadsStartedTogetherKeepToTheRoomsShare) {
    test_server server({"--hosted", "--media-limit-mb", "1", "--room-media-limit-mb", "2"});
    room const a = create_room(server);
    // 943718 bytes, under the 1 MB limit for one file. Two take 1887436 of the room's 2097152 and
    // a third would pass it; the 209716 left can hold the 153600 of the last upload.
    std::size_t const size = 1024 * 1024 * 9 / 10;
    std::string const body = png_of(size);
    std::string const head = "POST /api/r/" + a.id + "/media HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                             a.control + "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(size) +
                             "\r\n\r\n";

    // Every head is in, and its share asked for, before any body has come.
    net::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> uploads;
    for (int i = 0; i < 6; ++i) {
        uploads.push_back(std::make_unique<tcp::socket>(io));
        uploads.back()->connect({net::ip::make_address("127.0.0.1"), server.port()});
        // Only eight bytes of the body go with the head: the server knows the declared length but
        // cannot finish any upload yet.
        net::write(*uploads.back(), net::buffer(head + body.substr(0, 8)));
    }
    // Nothing signals that all six heads have been handled, hence the wait. Without it an early
    // upload could finish before a later one is considered, and they would no longer compete.
    std::this_thread::sleep_for(500ms);
    std::size_t stored = 0;
    for (auto& socket : uploads) {
        error_code ec;
        net::write(*socket, net::buffer(body.substr(8)), ec);  // a refused one may be closed by now
        beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        // Overwrites the error of the write, so a refusal sent before the close can still be read.
        // A connection that gives no answer counts as not stored.
        http::read(*socket, buffer, answer, ec);
        if (!ec && answer.result() == http::status::ok) ++stored;
    }
    EXPECT_EQ(stored, 2u);
    std::uintmax_t bytes = 0;
    // Adds up what is really on disk, apart from what the answers claimed.
    for (auto const& entry : fs::directory_iterator(server.data_dir() / "media" / a.id)) bytes += entry.file_size();
    EXPECT_LE(bytes, 2u * 1024 * 1024);
    // What the refused ones were set aside is back: the last fifth of a megabyte is free.
    EXPECT_EQ(upload(server, a.id, a.control, 150 * 1024).result(), http::status::ok);
}

TEST(HostedStore, TheHourlyCreationLimitHoldsAcrossARestart) {
    test_server server({"--hosted", "--rooms-per-hour", "2"});
    create_room(server);
    create_room(server);
    // Shows that the limit is reached before the restart, so the refusal after it can be compared.
    EXPECT_EQ(create_room_answer(server).result(), http::status::too_many_requests);
    // A count held only in memory would start again from zero here, and the next creation would be
    // accepted.
    server.restart();
    EXPECT_EQ(create_room_answer(server).result(), http::status::too_many_requests);
}

}  // namespace
