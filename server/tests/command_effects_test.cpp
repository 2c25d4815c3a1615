// Runs the shared command-effect vectors, the table the control room's store also runs.

#include <gtest/gtest.h>

#include "live/command_effects.hpp"
#include "testdata.hpp"

namespace {

namespace json = boost::json;
using corvela::testing::read_testdata;

json::array load_cases() { return read_testdata("command-effects.json").at("cases").as_array(); }

TEST(CommandEffects, SharedVectors) {
    json::array const cases = load_cases();
    ASSERT_GE(cases.size(), 30u);
    for (auto const& entry : cases) {
        auto const& c = entry.as_object();
        SCOPED_TRACE(std::string(c.at("name").as_string()));
        auto const result =
            corvela::apply_command(c.at("state").as_object(), c.at("command").as_object(), c.at("now").to_number<std::int64_t>());
        if (c.at("expected").is_null()) {
            EXPECT_FALSE(result.has_value()) << json::serialize(*result);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(json::value(*result), c.at("expected")) << json::serialize(*result);
        }
    }
}

// The pages cut the stage message at the same length.
TEST(CommandEffects, StageMessageLimitIsTheSharedOne) {
    json::value const limits = read_testdata("live-state-defaults.json").at("limits");
    EXPECT_EQ(limits.at("stageMessage").to_number<std::size_t>(), corvela::stage_message_limit);
}

// Fields of the wrong type come from broken or hostile clients: nothing is applied,
// rather than, say, storing "yes" as the blackout flag.
TEST(CommandEffects, MalformedCommandsChangeNothing) {
    json::object const state = json::parse(R"({"blackout":false,"logo":false,
        "stage":{"message":"","timer":{"running":false,"startedAt":null,"elapsedMs":0}},"updatedAt":1})").as_object();
    for (char const* command : {
             R"({"type":"blackout","on":"yes"})",
             R"({"type":"logo","on":1})",
             R"({"type":"stageMessage"})",
             R"({"type":"stageMessage","message":42})",
             R"({"type":"timer"})",
             R"({"type":"timer","action":["start"]})",
             R"({"type":7})",
             R"({})",
         }) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(corvela::apply_command(state, json::parse(command).as_object(), 5).has_value());
    }
}

// A kept state without a usable stage record (an old or odd control page) still takes
// stage commands, starting from the default stage.
TEST(CommandEffects, StageCommandsRepairAMissingStage) {
    json::object const state = json::parse(R"({"stage":"broken","updatedAt":1})").as_object();
    auto const result = corvela::apply_command(state, json::parse(R"({"type":"timer","action":"start"})").as_object(), 9);
    ASSERT_TRUE(result);
    EXPECT_EQ(json::value(*result), json::parse(R"({"stage":{"message":"","timer":{"running":true,"startedAt":9,"elapsedMs":0}},"updatedAt":9})"));
}

}  // namespace
