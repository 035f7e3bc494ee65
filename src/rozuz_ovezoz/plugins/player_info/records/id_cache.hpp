#pragma once

// The player ids getid.cgi gave, by nick, so that repeat lookups skip it.
// One per engine, in memory only; the oldest store goes first once
// `PLAYER_ID_CACHE_LIMIT` ids are held.
//
// Thread: any; each call holds the lock for one map operation.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::plugins::player_info::id_cache
{

inline constexpr std::size_t PLAYER_ID_CACHE_LIMIT = 64;
inline constexpr std::string_view IDS_SLOT = "PlayerIdCache.ids";

struct PlayerIdCache
{
    // Key of the nick -> (id, store number).
    locks::RwLock<std::unordered_map<std::string, std::pair<std::string, std::uint64_t>>> ids;
    std::atomic<std::uint64_t> next_seq{0};
};

// The nick trimmed of Unicode white space and lower-cased (full mapping).
[[nodiscard]] std::string player_key(std::string_view nick);

[[nodiscard]] std::optional<std::string> lookup_player_id(PlayerIdCache& cache, std::string_view nick);
// Stores the trimmed id; a blank one is not stored.
void remember_player_id(PlayerIdCache& cache, std::string_view nick, std::string_view id);
void forget_player_id(PlayerIdCache& cache, std::string_view nick);

} // namespace rozuz_ovezoz::plugins::player_info::id_cache
