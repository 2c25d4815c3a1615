// The daily copies against the real binary: stored from our own page, listed and read
// back; refused from another origin and unknown to the hosted service.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "backups/backup_store.hpp"
#include "test_server.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;
namespace json = boost::json;

// The four bytes that start a zip entry, then 300 bytes of filler: 304 in all. It is no archive
// that could be unpacked, so these tests rest on the signature and on the bytes coming back
// unchanged.
std::string const backup_zip = std::string("PK\x03\x04", 4) + std::string(300, '\x2a');

// With the error code, a missing folder gives an empty list instead of an exception, so a server
// that never made `backups` counts as having stored nothing.
std::vector<std::string> stored(fs::path const& data_dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(data_dir / "backups", ec)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(Backups, OurPageStoresTodaysCopyThatIsListedAndReadBack) {
    test_server server;
    // The origin includes the port, which differs from server to server, so it is built from the
    // running one.
    std::string const own = "http://127.0.0.1:" + std::to_string(server.port());
    auto const sent = http_request(server.port(), http::verb::post, "/api/backups", backup_zip,
                                   {{"Content-Type", "application/zip"}, {"Origin", own}});
    ASSERT_EQ(sent.result(), http::status::ok) << sent.body();
    std::string const name = corvela::backup_name(corvela::local_date_today());
    EXPECT_EQ(json::parse(sent.body()).at("name").as_string(), name);
    EXPECT_EQ(stored(server.data_dir()), std::vector<std::string>{name});

    auto const list = http_request(server.port(), http::verb::get, "/api/backups", {}, {{"Origin", own}});
    ASSERT_EQ(list.result(), http::status::ok);
    auto const entries = json::parse(list.body()).at("backups").as_array();
    ASSERT_EQ(entries.size(), 1u);
    // `to_number` converts from whichever integer kind the parser chose for the size.
    EXPECT_EQ(entries[0].at("size").to_number<std::uint64_t>(), backup_zip.size());

    // No Origin header here: a plain read without one is served too.
    auto const file = http_request(server.port(), http::verb::get, "/api/backups/" + name);
    EXPECT_EQ(file.result(), http::status::ok);
    EXPECT_EQ(file.body(), backup_zip);
    // The encoded slash would lead out of the backups folder to its neighbour `media`; the name
    // has to be refused, not resolved.
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/backups/..%2Fmedia").result(), http::status::not_found);
}

TEST(Backups, AnotherOriginStoresNothing) {
    test_server server;
    auto const sent = http_request(server.port(), http::verb::post, "/api/backups", backup_zip,
                                   {{"Content-Type", "application/zip"}, {"Origin", "https://evil.example"}});
    EXPECT_EQ(sent.result(), http::status::forbidden);
    auto const read = http_request(server.port(), http::verb::get, "/api/backups", {}, {{"Origin", "https://evil.example"}});
    EXPECT_EQ(read.result(), http::status::forbidden);
    // Checks the disk as well as the status: a refusal sent after the copy was written would still
    // fail here.
    EXPECT_TRUE(stored(server.data_dir()).empty());
}

// The upload names no origin, so its 404 cannot come from the origin check seen in the test above.
// A dated file name is tried as well as the bare list.
TEST(Backups, TheHostedServiceKnowsNoneOfTheRoutes) {
    test_server server({"--hosted"});
    auto const sent = http_request(server.port(), http::verb::post, "/api/backups", backup_zip,
                                   {{"Content-Type", "application/zip"}});
    EXPECT_EQ(sent.result(), http::status::not_found);
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/backups").result(), http::status::not_found);
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/backups/corvela-2027-01-05.zip").result(),
              http::status::not_found);
    EXPECT_TRUE(stored(server.data_dir()).empty());
}

}  // namespace
