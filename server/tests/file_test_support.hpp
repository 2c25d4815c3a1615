#pragma once

// Helpers of the unit tests that serve or store files: a temporary folder, and the bytes
// an answer would put on the wire.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "http/http_response.hpp"

namespace corvela::testing {

// A fresh folder, removed with everything in it at the end; canonical, as the server's are.
class temp_folder {
public:
    explicit temp_folder(std::string const& tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("corvela-" + tag + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~temp_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    temp_folder(temp_folder const&) = delete;
    temp_folder& operator=(temp_folder const&) = delete;

    std::filesystem::path const& path() const { return path_; }

    // Writes `content` at `relative`, making the folders on the way.
    std::filesystem::path write(std::string const& relative, std::string const& content) const {
        auto const file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(std::filesystem::path const& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// The body an answer sends: its text, nothing for headers alone, or the bytes of its file
// range as the session's serializer would read them.
inline std::string body_of(http_response& response) {
    if (auto* text = std::get_if<string_response>(&response)) return text->body();
    auto* file = std::get_if<file_response>(&response);
    if (!file) return {};
    file_range_body::writer writer(file->base(), file->body());
    boost::system::error_code ec;
    writer.init(ec);
    EXPECT_FALSE(ec) << ec.message();
    std::string bytes;
    while (auto chunk = writer.get(ec)) {
        bytes.append(static_cast<char const*>(chunk->first.data()), chunk->first.size());
        if (!chunk->second) break;
    }
    EXPECT_FALSE(ec) << ec.message();
    return bytes;
}
inline std::string body_of(http_response&& response) { return body_of(response); }

// The header of any answer, for the checks that do not care about the body.
inline boost::beast::http::response_header<> const& head_of(http_response const& response) {
    return std::visit([](auto const& message) -> boost::beast::http::response_header<> const& { return message; },
                      response);
}

// Whether the session would keep the connection after this answer.
inline bool keeps_alive(http_response const& response) {
    return std::visit([](auto const& message) { return message.keep_alive(); }, response);
}

}  // namespace corvela::testing
