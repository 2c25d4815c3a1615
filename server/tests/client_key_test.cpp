// The key the per-client limits count an address under.

#include <gtest/gtest.h>

#include "http/client_key.hpp"

namespace {

TEST(ClientKey, IPv4AloneIPv6ByItsSlash64) {
    struct row {
        char const* address;
        char const* key;
    };
    row const rows[] = {
        {"192.168.1.30", "192.168.1.30"},
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:192.168.1.30", "192.168.1.30"},  // a dual-stack socket's IPv4 client
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"fe80::1%1", "fe80::/64"},
        {"::1", "::/64"},
    };
    for (auto const& r : rows)
        EXPECT_EQ(corvela::client_key(boost::asio::ip::make_address(r.address)), r.key) << r.address;
}

}  // namespace
