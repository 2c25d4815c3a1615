#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

namespace corvela {

// A response body that streams one byte range of an open file in 64 KiB steps, so that a
// Range request on a long video never loads more than a step into memory.
struct file_range_body {
    struct value_type {
        boost::beast::file file;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    static std::uint64_t size(value_type const& body) { return body.length; }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool is_request, class Fields>
        writer(boost::beast::http::header<is_request, Fields> const&, value_type& body) : body_(body) {}

        void init(boost::system::error_code& ec) {
            remaining_ = body_.length;
            body_.file.seek(body_.offset, ec);
        }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& ec) {
            if (remaining_ == 0) {
                ec = {};
                return boost::none;
            }
            auto const wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
            std::size_t const got = body_.file.read(buffer_.data(), wanted, ec);
            if (ec) return boost::none;
            if (got == 0) {
                // The file shrank under us: end the body short rather than loop.
                ec = boost::beast::http::error::short_read;
                return boost::none;
            }
            remaining_ -= got;
            return {{const_buffers_type{buffer_.data(), got}, remaining_ > 0}};
        }

    private:
        value_type& body_;
        std::uint64_t remaining_ = 0;
        std::array<char, 64 * 1024> buffer_;
    };
};

}  // namespace corvela
