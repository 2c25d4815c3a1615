// The connection counts against a descriptor limit and per client address.

#include <gtest/gtest.h>

#include "connection_limits.hpp"

namespace {

using boost::asio::ip::make_address;

TEST(ConnectionLimits, PerAddressCapCountsEachAddressAlone) {
    auto limits = std::make_shared<corvela::connection_limits>(corvela::connection_limits::settings{100000, 32, 96, 2});
    auto const phone = make_address("192.168.1.30");
    auto first = limits->admit(phone);
    auto second = limits->admit(phone);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(limits->admit(phone));
    EXPECT_TRUE(limits->admit(make_address("127.0.0.1")));  // loopback counts for itself
    first.reset();
    EXPECT_TRUE(limits->admit(phone));  // a place given back
}

TEST(ConnectionLimits, PagesLeaveTheReserveToRequests) {
    // 64 descriptors: 4 never handed out, pages stop 20 short of the rest.
    auto limits = std::make_shared<corvela::connection_limits>(corvela::connection_limits::settings{64, 4, 20, 1000});
    auto const address = make_address("10.0.0.2");
    std::vector<std::shared_ptr<corvela::connection_slot>> pages;
    for (;;) {
        auto slot = limits->admit(address);
        ASSERT_TRUE(slot);
        if (!slot->become_page()) break;
        pages.push_back(std::move(slot));
    }
    EXPECT_EQ(pages.size(), 64u - 4 - 20);
    EXPECT_EQ(limits->descriptors_in_use(), pages.size());  // the refused one is gone again

    // Requests still get the reserve, two descriptors each, and never the last four.
    std::vector<std::shared_ptr<corvela::connection_slot>> requests;
    while (auto slot = limits->admit(address)) requests.push_back(std::move(slot));
    EXPECT_EQ(requests.size(), 20u / 2);
    EXPECT_EQ(limits->descriptors_in_use(), 64u - 4);

    // A page that leaves makes room for one more page only once requests are gone.
    pages.pop_back();
    requests.clear();
    auto slot = limits->admit(address);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->become_page());
    EXPECT_TRUE(slot->become_page());  // already one: nothing counted twice
    EXPECT_EQ(limits->descriptors_in_use(), 64u - 4 - 20);

    // This computer's control room may still join, into half of the reserve.
    std::size_t local_pages = 0;
    for (;; ++local_pages) {
        auto local = limits->admit(make_address("127.0.0.1"));
        ASSERT_TRUE(local);
        if (!local->become_page()) break;
        pages.push_back(std::move(local));
    }
    EXPECT_EQ(local_pages, 20u / 2);
    EXPECT_FALSE(limits->admit(address)->become_page());
}

}  // namespace
