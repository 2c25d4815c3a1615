// The server's command and open-API tables, written from testdata/commands.json when CMake
// configures, against that file read here: what the writer makes of each field, effect and
// route, both directions. The pages' registry is checked against the same file.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "live/commands.hpp"
#include "live/open_routes.hpp"
#include "testdata.hpp"

namespace {

namespace json = boost::json;
using corvela::testing::read_testdata;

// Ties a name in the vector to the server's enum value. name_of() reads the table from value to
// name, and FieldTypesAreTheVectorsOnes checks that it has the same names as the vector, so a new
// field type needs a row here.
struct type_name {
    char const* name;
    corvela::field_type type;
};
// The vector's names for the server's field types.
constexpr type_name type_names[] = {
    {"boolean", corvela::field_type::boolean},
    {"text", corvela::field_type::text},
    {"nonEmptyText", corvela::field_type::non_empty_text},
    {"slideIndex", corvela::field_type::slide_index},
    {"timerAction", corvela::field_type::timer_action},
    {"semitones", corvela::field_type::semitones},
    {"capoFret", corvela::field_type::capo_fret},
};

// No default case, so a compiler can warn about an effect that was added without a name. Until it
// has one it gives "?", which fails the comparison with the vector.
std::string name_of(corvela::server_effect effect) {
    switch (effect) {
        case corvela::server_effect::none: return "none";
        case corvela::server_effect::clear: return "clear";
        case corvela::server_effect::flag: return "flag";
        case corvela::server_effect::stage_message: return "stageMessage";
        case corvela::server_effect::timer: return "timer";
    }
    return "?";
}

std::string name_of(corvela::field_type type) {
    for (auto const& t : type_names)
        if (t.type == type) return t.name;
    // A type without a row in the table ends here, and the comparison with the vector then fails.
    return "?";
}

json::object const& vector_commands() {
    // Read once, on the first call; being static, it stays alive, so the returned reference is
    // good for the rest of the run.
    static json::value const vector = read_testdata("commands.json");
    return vector.at("commands").as_object();
}

// A route as the vector writes it.
json::object route_as_written(corvela::open_route const& route) {
    json::object written{{"path", route.path}, {"hosted", route.hosted}};
    if (!route.body.empty()) {
        json::array body;
        for (std::string_view name : route.body) body.emplace_back(name);
        written["body"] = std::move(body);
    }
    // Keys are written only when they hold something, because the result is compared whole: an
    // empty "fixed" or "body" would differ from a vector entry that leaves it out. The index is
    // the vector's own wording for a path that counts from 1 and a command that counts from 0.
    json::object fixed;
    if (corvela::takes_slide_number(route)) fixed["index"] = "{n} - 1";
    if (!route.action.empty()) fixed["action"] = route.action;
    if (!fixed.empty()) written["fixed"] = std::move(fixed);
    return written;
}

TEST(CommandTable, FieldTypesAreTheVectorsOnes) {
    json::value const vector = read_testdata("commands.json");
    std::set<std::string> written;
    for (auto const& [name, meaning] : vector.at("fieldTypes").as_object())
        written.insert(std::string(name));
    // Sets, so order is free, but a name present on one side only fails the test.
    std::set<std::string> known;
    for (auto const& t : type_names) known.insert(t.name);
    EXPECT_EQ(written, known);
}

TEST(CommandTable, EveryCommandHasTheVectorsFieldsAndEffect) {
    json::object const& written = vector_commands();
    EXPECT_EQ(written.size(), std::size(corvela::commands));
    for (corvela::command_kind const& command : corvela::commands) {
        SCOPED_TRACE(std::string(command.type));
        json::object const* entry = written.if_contains(command.type) ? &written.at(command.type).as_object() : nullptr;
        // An assertion and not an expectation: entry is dereferenced just below, and a null one
        // would crash the run.
        ASSERT_NE(entry, nullptr) << "absent de commands.json";
        EXPECT_EQ(entry->at("serverEffect").as_string(), name_of(command.effect));
        json::object const& fields = entry->at("fields").as_object();
        // The loop below walks the server's fields only; the equal count is what reveals a field
        // that exists in the vector alone.
        EXPECT_EQ(fields.size(), command.fields.size());
        for (corvela::command_field const& field : command.fields) {
            SCOPED_TRACE(std::string(field.name));
            ASSERT_TRUE(fields.contains(field.name));
            json::object const& rule = fields.at(field.name).as_object();
            EXPECT_EQ(rule.at("type").as_string(), name_of(field.type));
            // "optional" may be left out of the vector, which means the field is required.
            bool const optional = rule.contains("optional") && rule.at("optional").as_bool();
            EXPECT_EQ(optional, field.optional);
        }
    }
    // The other direction: each type in the vector must also be found by the server's lookup.
    for (auto const& [type, entry] : written) EXPECT_NE(corvela::find_command(type), nullptr) << type;
}

TEST(CommandTable, EveryRouteIsTheVectorsOne) {
    std::size_t routes_written = 0;
    for (auto const& [type, entry] : vector_commands()) {
        SCOPED_TRACE(std::string(type));
        json::array const& written = entry.at("routes").as_array();
        routes_written += written.size();
        json::array served;
        // Gathers one type's routes in table order. Arrays compare in order, so the routes of a
        // type must follow the vector's sequence, while the order between types is free.
        for (corvela::open_route const& route : corvela::open_routes)
            if (route.type == type) served.emplace_back(route_as_written(route));
        EXPECT_EQ(served, written);
    }
    // Routes of a type the vector lacks would be missed above.
    EXPECT_EQ(routes_written, std::size(corvela::open_routes));
}

}  // namespace
