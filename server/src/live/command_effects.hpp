#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <boost/json.hpp>

#include "live/commands.hpp"

namespace corvela {

// The longest stage message, in UTF-16 code units, as the control room keeps it.
inline constexpr std::size_t stage_message_limit = 280;

// The command with only the fields `table` gives its type, their values as they came: the
// control room checks them. Nothing for a type the table lacks, since no page would
// perform it.
std::optional<boost::json::object> known_command(boost::json::object const& command,
                                                 command_table table = commands);

// The effect of one RemoteCommand on the kept live state while no control page is
// connected, as `table` gives it for the command's type.
// For a command with an effect the whole new state is returned, stamped `now` as the
// control room's store does on every action. A command without one, of an unknown type
// or with a field of the wrong type gives nothing: the state stays as it is and nothing
// is relayed.
std::optional<boost::json::object> apply_command(boost::json::object const& state,
                                                 boost::json::object const& command, std::int64_t now,
                                                 command_table table = commands);

}  // namespace corvela
