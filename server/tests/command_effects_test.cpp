// Runs the shared command-effect vectors, the table the control room's store also runs.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "command_effects.hpp"

namespace {

namespace json = boost::json;

json::array load_cases() {
    std::ifstream file(CORVELA_TESTDATA_DIR "/command-effects.json");
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str()).at("cases").as_array();
}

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
