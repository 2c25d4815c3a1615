#pragma once

#include <string>
#include <string_view>

namespace corvela::redis_keys {

// Where each thing lives in the Redis that the instances share, in one place since the
// records, the relay and the sweep all name the same keys.
inline constexpr std::string_view room_prefix = "corvela:room:";          // hash: the room's record
inline constexpr std::string_view live_prefix = "corvela:live:";          // hash: the last state and its version
inline constexpr std::string_view presence_prefix = "corvela:presence:";  // hash: pages per instance
inline constexpr std::string_view channel_prefix = "corvela:relay:";      // pub/sub channel of the room
inline constexpr std::string_view created_prefix = "corvela:created:";    // creations per address this hour
inline constexpr std::string_view rooms_by_use = "corvela:rooms-used";    // sorted set: id by last use
inline constexpr std::string_view instances = "corvela:instances";        // sorted set: instance by heartbeat

inline std::string of(std::string_view prefix, std::string_view id) {
    std::string key(prefix);
    key += id;
    return key;
}
inline std::string room(std::string_view id) { return of(room_prefix, id); }
inline std::string live(std::string_view id) { return of(live_prefix, id); }
inline std::string presence(std::string_view id) { return of(presence_prefix, id); }
inline std::string channel(std::string_view id) { return of(channel_prefix, id); }

}  // namespace corvela::redis_keys
