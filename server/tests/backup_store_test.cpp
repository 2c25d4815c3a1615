// The daily copies of the library without a socket: their names, the seven kept, the
// upload fed to the session's parser, the list and the file read back.

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "backups/backup_store.hpp"
#include "file_test_support.hpp"
#include "sessions/request_router.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace json = boost::json;
using corvela::backup_upload;
using corvela::upload_refusal;
using namespace std::literals;

// The smallest zip there is: the end of an empty central directory.
std::string const empty_zip = "PK\x05\x06"s + std::string(18, '\0');
// The signature of a zip's first entry and 60 bytes of filler, 64 in all, which is the size the
// answers and the list must report. It is no real archive, yet the store accepts it.
std::string const one_file_zip = "PK\x03\x04"s + std::string(60, '\x07');
// Small, so that going over it takes only a few kilobytes.
std::uint64_t const limit = 4096;

TEST(BackupNames, AreMadeFromTheDateAndReadBackOnlyFromThatForm) {
    EXPECT_EQ(corvela::backup_name("2027-01-05"), "corvela-2027-01-05.zip");
    EXPECT_EQ(corvela::backup_date("corvela-2027-01-05.zip"), "2027-01-05");
    // Near misses: an unpadded month, month 13, day 0, a stray letter, a suffix, and names with a
    // folder part. Since a name is accepted only in the exact form, none of these can lead to
    // another file.
    for (char const* other : {"corvela-2027-1-05.zip", "corvela-2027-13-05.zip", "corvela-2027-01-00.zip",
                              "corvela-2027-01-05.zip.part", "../corvela-2027-01-05.zip", "corvela-2027-01-0x.zip",
                              "corvela-2027-01-05/x.zip", ".upload-0123.part", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(corvela::backup_date(other));
    }
    EXPECT_TRUE(corvela::backup_date(corvela::backup_name(corvela::local_date_today())));
}

// Plays the session's part in an upload: parse_head() reads the header, backup_upload::begin()
// accepts or refuses on it, feed() pushes the body through the same parser, and finish() gives the
// answer. The parser has to outlive the upload's use of it, so it is a member.
class Backups : public ::testing::Test {
protected:
    corvela::upload_parser& parse_head(std::string const& framing) {
        // A Beast parser reads one message only, so each upload gets a new one. This destroys the
        // previous parser, and references returned by earlier calls are dead from here on.
        parser_.emplace();
        // Lifts Beast's default body limit, so that the limit at work is the one passed to
        // begin().
        parser_->body_limit(boost::none);
        // The framing argument brings its own line ending, as in "Content-Length: 64\r\n"; the
        // last "\r\n" is the blank line that ends the header.
        std::string const text = "POST /api/backups HTTP/1.1\r\nHost: x\r\nContent-Type: application/zip\r\n" + framing + "\r\n";
        boost::system::error_code ec;
        parser_->put(boost::asio::buffer(text), ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_TRUE(parser_->is_header_done());
        return *parser_;
    }

    boost::system::error_code feed(std::string_view bytes) {
        boost::system::error_code ec;
        // put() may take only part of what it is offered, so the rest is offered again until the
        // message is complete or an error comes up. An empty body never enters the loop.
        while (!bytes.empty() && !parser_->is_done()) {
            auto const used = parser_->put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
            if (ec) return ec;
            bytes.remove_prefix(used);
        }
        return ec;
    }

    // A whole upload of `body` for `date`: the answer of finish(), or of the refusal.
    corvela::string_response store(std::string const& body, std::string const& date) {
        auto begun = backup_upload::begin(parse_head("Content-Length: " + std::to_string(body.size()) + "\r\n"),
                                          dir(), limit, date);
        // A refusal at this point comes from the header alone, before any byte of the body is fed.
        if (auto* refused = std::get_if<upload_refusal>(&begun)) return refused->response;
        auto& upload = std::get<backup_upload>(begun);
        EXPECT_FALSE(feed(body));
        EXPECT_TRUE(parser_->is_done());
        return upload.finish(*parser_);
    }

    // Lists everything in the folder, temporary files included, so leftovers show up. Directory
    // order is unspecified, hence the sort. It throws when the folder does not exist.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(dir())) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir() const { return folder_.path() / "backups"; }

    corvela::testing::temp_folder folder_{"backups"};
    std::optional<corvela::upload_parser> parser_;
};

TEST_F(Backups, StoresTheDaysCopyUnderItsDateAndReplacesItTheSameDay) {
    auto const first = store(one_file_zip, "2027-01-05");
    ASSERT_EQ(first.result(), http::status::ok) << first.body();
    EXPECT_EQ(json::parse(first.body()), json::parse(R"({"name":"corvela-2027-01-05.zip","date":"2027-01-05","size":64})"));
    // Four bytes longer than the first copy, so reading the file back tells a replacement from a
    // first copy that was kept.
    std::string const later = one_file_zip + "plus";
    ASSERT_EQ(store(later, "2027-01-05").result(), http::status::ok);
    EXPECT_EQ(names(), std::vector<std::string>{"corvela-2027-01-05.zip"});
    EXPECT_EQ(corvela::testing::read_file(dir() / "corvela-2027-01-05.zip"), later);
    EXPECT_EQ(store(empty_zip, "2027-01-06").result(), http::status::ok);
}

TEST_F(Backups, KeepsTheSevenNewestDaysAndNothingElseOfTheirs) {
    folder_.write("backups/notes.txt", "à garder");
    // Nine days for seven places: the 1st and 2nd must go. notes.txt does not have a backup's
    // name, so it neither counts nor gets removed. The date is built with a fixed zero, which
    // holds only up to day 9.
    for (int day = 1; day <= 9; ++day) {
        std::string date = "2027-01-0" + std::to_string(day);
        ASSERT_EQ(store(one_file_zip, date).result(), http::status::ok) << date;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"corvela-2027-01-03.zip", "corvela-2027-01-04.zip", "corvela-2027-01-05.zip",
                                                  "corvela-2027-01-06.zip", "corvela-2027-01-07.zip", "corvela-2027-01-08.zip",
                                                  "corvela-2027-01-09.zip", "notes.txt"}));
    // A month boundary sorts by date too.
    ASSERT_EQ(store(one_file_zip, "2027-02-01").result(), http::status::ok);
    EXPECT_FALSE(fs::exists(dir() / "corvela-2027-01-03.zip"));
    EXPECT_TRUE(fs::exists(dir() / "corvela-2027-02-01.zip"));
}

TEST_F(Backups, RefusalsLeaveNothingBehind) {
    struct refusal {
        char const* name;
        std::string body;
        char const* date;
        http::status status;
    };
    // The long body is announced as 4096 + 64 = 4160 bytes, over the limit. The date is an
    // argument from the server's own code and not part of the request, so a bad one is a 500 and
    // not a 4xx.
    refusal const cases[] = {
        {"not a zip", "<html>pas une sauvegarde</html>", "2027-01-05", http::status::unsupported_media_type},
        {"empty", "", "2027-01-05", http::status::unsupported_media_type},
        {"longer than the limit", one_file_zip + std::string(limit, 'x'), "2027-01-05", http::status::payload_too_large},
        {"a date that is not one", one_file_zip, "../../etc", http::status::internal_server_error},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store(c.body, c.date).result(), c.status);
        // A refusal may come before the folder is created, and names() would throw then. The cases
        // share the folder, so a file left by one would fail the following ones too.
        EXPECT_TRUE(!fs::exists(dir()) || names().empty());
    }
}

TEST_F(Backups, ABodyThatGrowsPastTheLimitIsCutAndItsFileRemoved) {
    {
        // A chunked request announces no length, so the header gives begin() nothing to refuse;
        // the limit can only act while the body arrives.
        auto begun = backup_upload::begin(parse_head("Transfer-Encoding: chunked\r\n"), dir(), limit, "2027-01-05");
        ASSERT_TRUE(std::holds_alternative<backup_upload>(begun));
        std::string const piece = one_file_zip + std::string(limit, 'x');
        std::ostringstream size;
        // Chunk sizes are written in hexadecimal: 4160 bytes are announced as 1040.
        size << std::hex << piece.size();
        EXPECT_EQ(feed(size.str() + "\r\n" + piece + "\r\n"), http::error::body_limit);
        EXPECT_EQ(std::get<backup_upload>(begun).too_large().result(), http::status::payload_too_large);
    }
    // The upload ended with the block above, and the parser goes here, so nothing of either is
    // left when the folder is checked.
    parser_.reset();
    EXPECT_TRUE(names().empty());
}

TEST_F(Backups, TheListAndTheFileReadBack) {
    ASSERT_EQ(store(one_file_zip, "2027-01-05").result(), http::status::ok);
    ASSERT_EQ(store(empty_zip, "2027-01-07").result(), http::status::ok);
    // Stands for an upload in progress: it must be absent from the list, not be served by name,
    // and be deleted by remove_stale_backup_uploads().
    folder_.write("backups/.upload-abc.part", "en cours");

    corvela::string_request get{http::verb::get, "/api/backups", 11};
    auto const list = corvela::backup_list_response(get, dir());
    // Newest first, and the order counts because JSON arrays compare element by element. The sizes
    // are 4 + 18 = 22 and 4 + 60 = 64.
    EXPECT_EQ(json::parse(list.body()), json::parse(R"({"backups":[
        {"name":"corvela-2027-01-07.zip","date":"2027-01-07","size":22},
        {"name":"corvela-2027-01-05.zip","date":"2027-01-05","size":64}]})"));

    auto file = corvela::serve_backup_file(get, "corvela-2027-01-05.zip", dir());
    EXPECT_EQ(corvela::testing::body_of(file), one_file_zip);
    // The second name would resolve to a file that exists, so its 404 shows that the name itself
    // is refused.
    for (char const* missing : {"corvela-2027-01-06.zip", "../backups/corvela-2027-01-05.zip", ".upload-abc.part"}) {
        SCOPED_TRACE(missing);
        auto answer = corvela::serve_backup_file(get, missing, dir());
        // The answer is a variant of several response types; the generic lambda reads the status
        // from whichever it holds.
        EXPECT_EQ(std::visit([](auto& m) { return m.result(); }, answer), http::status::not_found);
    }

    corvela::remove_stale_backup_uploads(dir());
    EXPECT_EQ(names(), (std::vector<std::string>{"corvela-2027-01-05.zip", "corvela-2027-01-07.zip"}));
    // No folder yet: an empty list.
    EXPECT_EQ(json::parse(corvela::backup_list_response(get, folder_.path() / "none").body()), json::parse(R"({"backups":[]})"));
}

TEST(BackupTarget, OnlyATrustedSenderMayStoreACopy) {
    fs::path const media = "/data/media", backups = "/data/backups";
    http::request_header<> head;
    head.method(http::verb::post);
    head.target("/api/backups");
    // Each folder is followed by its own limit, and the last field says whether the sender is
    // trusted. The limits differ, 10 and 20, so the one returned shows which folder was chosen.
    auto const refused = corvela::choose_upload_target(head, {media, 10, backups, 20, false});
    ASSERT_TRUE(std::holds_alternative<upload_refusal>(refused));
    EXPECT_EQ(std::get<upload_refusal>(refused).response.result(), http::status::forbidden);

    auto const taken = corvela::choose_upload_target(head, {media, 10, backups, 20, true});
    ASSERT_TRUE(std::holds_alternative<corvela::upload_target>(taken));
    auto const& place = std::get<corvela::upload_target>(taken);
    EXPECT_EQ(place.kind, corvela::upload_kind::backup);
    EXPECT_EQ(place.dir, backups);
    EXPECT_EQ(place.limit, 20u);

    // A medium is accepted without that trust, and the query string does not keep the path from
    // matching.
    head.target("/api/media?x=1");
    auto const medium = corvela::choose_upload_target(head, {media, 10, backups, 20, false});
    ASSERT_TRUE(std::holds_alternative<corvela::upload_target>(medium));
    EXPECT_EQ(std::get<corvela::upload_target>(medium).kind, corvela::upload_kind::medium);
}

}  // namespace
