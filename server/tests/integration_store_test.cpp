// The hosted rooms' store when it fails, and the limits it keeps: a database locked by
// another process, uploads that start together, a restart.

#include <sqlite3.h>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "hosted_test_support.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;

constexpr std::string_view unavailable = "Service momentanément indisponible, réessayez dans un instant.";

std::size_t occurrences(std::string const& text, std::string_view what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

void expect_unavailable(string_response const& answer) {
    EXPECT_EQ(answer.result(), http::status::service_unavailable) << answer.body();
    EXPECT_EQ(answer[http::field::retry_after], "2");
    if (answer.result() == http::status::service_unavailable)
        EXPECT_EQ(json::parse(answer.body()).at("error").as_string(), unavailable);
}

string_response create_room_answer(test_server const& server) {
    return http_request(server.port(), http::verb::post, "/api/rooms", R"({"name":"x"})",
                        {{"Content-Type", "application/json"}});
}

TEST(HostedStore, ADatabaseLockedByAnotherProcessAnswers503AndTheServerLivesOn) {
    test_server server({"--hosted"});
    room const a = create_room(server);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((server.data_dir() / "rooms.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Each call waits out the store's busy timeout first.
    expect_unavailable(create_room_answer(server));
    expect_unavailable(call(server, http::verb::get, "/api/r/" + a.id + "/info", a.control));
    expect_unavailable(call(server, http::verb::post, "/api/r/" + a.id + "/rotate", a.control, "{}"));
    expect_unavailable(upload(server, a.id, a.control, 1000));
    EXPECT_EQ(greet(server, a.id, "output", a.view).close_code, 1013);
    std::string const said = server.standard_error();
    EXPECT_EQ(occurrences(said, "database is locked"), 1u) << said;

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(greet(server, a.id, "output", a.view).welcomed);
    EXPECT_EQ(create_room_answer(server).result(), http::status::created);
}

TEST(HostedStore, UploadsStartedTogetherKeepToTheRoomsShare) {
    test_server server({"--hosted", "--media-limit-mb", "1", "--room-media-limit-mb", "2"});
    room const a = create_room(server);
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
        net::write(*uploads.back(), net::buffer(head + body.substr(0, 8)));
    }
    std::this_thread::sleep_for(500ms);
    std::size_t stored = 0;
    for (auto& socket : uploads) {
        error_code ec;
        net::write(*socket, net::buffer(body.substr(8)), ec);  // a refused one may be closed by now
        beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        http::read(*socket, buffer, answer, ec);
        if (!ec && answer.result() == http::status::ok) ++stored;
    }
    EXPECT_EQ(stored, 2u);
    std::uintmax_t bytes = 0;
    for (auto const& entry : fs::directory_iterator(server.data_dir() / "media" / a.id)) bytes += entry.file_size();
    EXPECT_LE(bytes, 2u * 1024 * 1024);
    // What the refused ones were set aside is back: the last fifth of a megabyte is free.
    EXPECT_EQ(upload(server, a.id, a.control, 150 * 1024).result(), http::status::ok);
}

TEST(HostedStore, TheHourlyCreationLimitHoldsAcrossARestart) {
    test_server server({"--hosted", "--rooms-per-hour", "2"});
    create_room(server);
    create_room(server);
    EXPECT_EQ(create_room_answer(server).result(), http::status::too_many_requests);
    server.restart();
    EXPECT_EQ(create_room_answer(server).result(), http::status::too_many_requests);
}

}  // namespace
