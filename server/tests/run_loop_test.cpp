// The run loop outlives a handler that throws.

#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "process/run_loop.hpp"

namespace {

// One handler throws a standard exception and one a plain int, as a catch of std::exception alone
// would miss the second. The third stops the context so that the thread can be joined.
TEST(RunLoop, AThrowingHandlerIsSaidAndTheNextOnesStillRun) {
    net::io_context io;
    std::ostringstream log;
    bool later_ran = false;
    net::post(io, [] { throw std::runtime_error("SQLite : database is locked"); });
    net::post(io, [] { throw 7; });
    net::post(io, [&] {
        later_ran = true;
        io.stop();
    });
    std::thread runner([&] { corvela::run_until_stopped(io, log); });
    runner.join();
    EXPECT_TRUE(later_ran);
    std::string const said = log.str();
    EXPECT_NE(said.find("SQLite : database is locked"), std::string::npos) << said;
    // One line for each throw, the int included.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

}  // namespace
