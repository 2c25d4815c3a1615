// The connection counts against a descriptor limit and per client address.

#include <gtest/gtest.h>

#include "http/connection_limits.hpp"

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
    first = limits->admit(phone);  // a place given back
    EXPECT_TRUE(first);

    // One IPv6 host picks any address of its /64; another /64 counts for itself.
    auto v6_first = limits->admit(make_address("2001:db8:1:2::10"));
    auto v6_second = limits->admit(make_address("2001:db8:1:2::20"));
    ASSERT_TRUE(v6_first && v6_second);
    EXPECT_FALSE(limits->admit(make_address("2001:db8:1:2:ffff::30")));
    EXPECT_TRUE(limits->admit(make_address("2001:db8:1:3::10")));
    // An IPv4 client of a dual-stack socket is the same client as over IPv4.
    auto mapped = limits->admit(make_address("::ffff:192.168.1.30"));
    EXPECT_FALSE(mapped);
}

TEST(ConnectionLimits, AFullBudgetClosesTheConnectionThatWaitedLongest) {
    // 20 usable descriptors: ten connections of two.
    auto limits = std::make_shared<corvela::connection_limits>(corvela::connection_limits::settings{24, 4, 8, 1000});
    std::vector<int> closed;
    std::vector<std::shared_ptr<corvela::connection_slot>> held;
    for (int id = 0; id < 10; ++id) {
        held.push_back(limits->admit(make_address("10.0.0." + std::to_string(id + 1))));
        ASSERT_TRUE(held.back());
        // Every other one sends its request; the rest say nothing.
        if (id % 2 == 0) EXPECT_TRUE(held.back()->await_request([&closed, id] { closed.push_back(id); }));
    }
    held[2]->request_came();  // busy now: never closed for another
    EXPECT_EQ(limits->descriptors_in_use(), 20u);

    // Each newcomer takes the place of the one waiting longest, the counts unchanged.
    std::vector<std::shared_ptr<corvela::connection_slot>> newcomers;
    newcomers.push_back(limits->admit(make_address("127.0.0.1")));
    ASSERT_TRUE(newcomers.back());
    EXPECT_EQ(closed, std::vector<int>{0});
    EXPECT_FALSE(held[0]->await_request([] {}));  // it learns it was closed
    for (int i = 0; i < 3; ++i) {
        newcomers.push_back(limits->admit(make_address("127.0.0.1")));
        EXPECT_TRUE(newcomers.back());
    }
    EXPECT_EQ(closed, (std::vector<int>{0, 4, 6, 8}));
    EXPECT_EQ(limits->descriptors_in_use(), 20u);
    // Nothing waits any more: the next one is refused, and a closed one never becomes a page.
    EXPECT_FALSE(limits->admit(make_address("127.0.0.1")));
    EXPECT_FALSE(held[4]->become_page());

    // A connection that waits again for its next request may be taken too.
    EXPECT_TRUE(held[2]->await_request([&closed] { closed.push_back(2); }));
    newcomers.push_back(limits->admit(make_address("127.0.0.1")));
    EXPECT_TRUE(newcomers.back());
    EXPECT_EQ(closed.back(), 2);

    // The closed ones give nothing back twice: when all are gone the counts are zero.
    newcomers.clear();
    held.clear();
    EXPECT_EQ(limits->descriptors_in_use(), 0u);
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

TEST(ConnectionLimits, AControlPageTakesThePlaceOfTheNewestOutputWhenPagesAreFull) {
    // 64 descriptors, 4 kept, a reserve of 20 of which this computer's pages may take
    // half: 50 pages in the pages' share, 3 more on probation.
    auto limits = std::make_shared<corvela::connection_limits>(corvela::connection_limits::settings{64, 4, 20, 1000, 3});
    auto const local = make_address("127.0.0.2");
    std::vector<int> closed;  // which pages were told to close
    auto page = [&](bool control, int id) -> std::shared_ptr<corvela::connection_slot> {
        auto slot = limits->admit(local);
        if (!slot || !slot->become_page()) return nullptr;
        if (!slot->announce(control, [&closed, id] { closed.push_back(id); })) return nullptr;
        return slot;
    };
    std::vector<std::shared_ptr<corvela::connection_slot>> outputs;
    for (int id = 0; id < 50; ++id) outputs.push_back(page(false, id));
    ASSERT_TRUE(outputs.back());
    EXPECT_EQ(limits->pages_on_probation(), 0u);

    // Past the share an output gets in on probation, then is refused at its hello.
    EXPECT_FALSE(page(false, 100));
    EXPECT_EQ(limits->pages_on_probation(), 0u);  // the refused one is gone again
    // Probation holds three pages that have not said what they are, no more.
    std::vector<std::shared_ptr<corvela::connection_slot>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(limits->admit(local));
        EXPECT_TRUE(waiting.back()->become_page());
    }
    EXPECT_FALSE(limits->admit(local)->become_page());

    // A control page takes the newest output's place; that one stays counted until it is gone.
    auto control = std::move(waiting.back());
    waiting.pop_back();
    EXPECT_TRUE(control->announce(true, [&] { closed.push_back(-1); }));
    EXPECT_EQ(closed, std::vector<int>{49});
    EXPECT_EQ(limits->pages_on_probation(), 3u);
    outputs.pop_back();  // its session ends
    EXPECT_EQ(limits->pages_on_probation(), 2u);

    // Control pages are never closed for another: once only they are left in the share,
    // a further one stays on probation.
    outputs.clear();
    closed.clear();
    std::vector<std::shared_ptr<corvela::connection_slot>> controls;
    while (limits->pages_on_probation() == 2u) controls.push_back(page(true, 200));
    EXPECT_EQ(controls.size(), 49u + 1);  // the share's last places, then one on probation
    EXPECT_TRUE(closed.empty());

    // Everything given back, the counts are zero again.
    controls.clear();
    waiting.clear();
    control.reset();
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(limits->descriptors_in_use(), 0u);
    EXPECT_EQ(limits->pages_on_probation(), 0u);
}

}  // namespace
