/*
 * Maps normalised nicks to player ids in a bounded map behind a read-write lock. Each store takes
 * a rising number, and that number decides which entry leaves when the map is full. Nicks go
 * through `player_key` in every operation, so blanks around them and letter case make no
 * difference.
 */
#include "rozuz_ovezoz/plugins/player_info/records/id_cache.hpp"

#include <algorithm>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::player_info::id_cache
{

std::string player_key(std::string_view nick)
{
    return ruzad_ived::page::names::lower_case(ruzad_ived::page::text::trim(nick));
}

std::optional<std::string> lookup_player_id(PlayerIdCache& cache, std::string_view nick)
{
    const std::string key = player_key(nick);
    auto ids = locks::read_named(cache.ids, IDS_SLOT);
    const auto found = ids->find(key);
    if (found == ids->end())
    {
        return std::nullopt;
    }
    // The id is copied out while the read lock is held, so a later store or removal cannot touch
    // the result.
    return found->second.first;
}

void remember_player_id(PlayerIdCache& cache, std::string_view nick, std::string_view id)
{
    const std::string_view trimmed = ruzad_ived::page::text::trim(id);
    if (trimmed.empty())
    {
        return;
    }
    const std::string key = player_key(nick);
    auto ids = locks::write_named(cache.ids, IDS_SLOT);
    // With 64 ids held, a new nick drops the entry with the lowest number, while storing a nick
    // already held drops none and only makes it the youngest.
    while (ids->size() >= PLAYER_ID_CACHE_LIMIT && !ids->contains(key))
    {
        const auto oldest = std::ranges::min_element(*ids, {}, [](const auto& entry) { return entry.second.second; });
        ids->erase(oldest);
    }
    (*ids)[key] = {std::string(trimmed), cache.next_seq.fetch_add(1)};
}

void forget_player_id(PlayerIdCache& cache, std::string_view nick)
{
    const std::string key = player_key(nick);
    // Erasing a nick that is not held does nothing.
    locks::write_named(cache.ids, IDS_SLOT)->erase(key);
}

} // namespace rozuz_ovezoz::plugins::player_info::id_cache
