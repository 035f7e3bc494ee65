/*
 * Tests the nick-to-id cache through its remember, lookup and forget functions: how nicks are
 * folded into keys, and which entry goes when the cache is full. Age is counted from the last
 * store, not from the last lookup.
 */
#include "rozuz_ovezoz/plugins/player_info/records/id_cache.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace id_cache_test
{

namespace
{

namespace ic = rozuz_ovezoz::plugins::player_info::id_cache;

TEST(PlayerIdCache, keys_fold_blanks_at_the_ends_and_case_but_nothing_else)
{
    ic::PlayerIdCache cache;
    // Both the nick and the id carry outer blanks; the id comes back as "42".
    ic::remember_player_id(cache, "  Ёжик Лесной\t", " 42 ");

    struct Case
    {
        const char* nick;
        std::optional<std::string> id;
    };

    // Case is folded for Cyrillic too, but ё and е stay different letters and a doubled inner
    // blank makes another key.
    const Case cases[] = {
        {"ёжик лесной", "42"},
        {"ЁЖИК ЛЕСНОЙ", "42"},
        {"ежик лесной", std::nullopt},
        {"ёжик  лесной", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ic::lookup_player_id(cache, c.nick), c.id) << c.nick;
    }
    ic::remember_player_id(cache, "Пустой", "  ");
    EXPECT_EQ(ic::lookup_player_id(cache, "Пустой"), std::nullopt) << "a blank id is not stored";
    ic::forget_player_id(cache, "ЁЖИК лесной");
    EXPECT_EQ(ic::lookup_player_id(cache, "ёжик лесной"), std::nullopt);
}

TEST(PlayerIdCache, a_full_cache_drops_the_oldest_store_and_a_known_nick_replaces_in_place)
{
    ic::PlayerIdCache cache;
    // Fills the cache exactly to its limit, with p0 the oldest.
    for (std::size_t i = 0; i < ic::PLAYER_ID_CACHE_LIMIT; ++i)
    {
        ic::remember_player_id(cache, "p" + std::to_string(i), std::to_string(i));
    }
    // Looking up p0 does not renew it; storing p1 again does.
    ASSERT_EQ(ic::lookup_player_id(cache, "p0"), "0");
    // Moves p1 to the newest place, so p0 and then p2 are the next to go.
    ic::remember_player_id(cache, "p1", "101");
    EXPECT_EQ(ic::lookup_player_id(cache, "p0"), "0") << "a known key never evicts";

    ic::remember_player_id(cache, "new", "7");
    EXPECT_EQ(ic::lookup_player_id(cache, "p0"), std::nullopt);
    EXPECT_EQ(ic::lookup_player_id(cache, "p1"), "101");
    EXPECT_EQ(ic::lookup_player_id(cache, "new"), "7");
    ic::remember_player_id(cache, "newer", "8");
    EXPECT_EQ(ic::lookup_player_id(cache, "p2"), std::nullopt);
    EXPECT_EQ(ic::lookup_player_id(cache, "p1"), "101");
    EXPECT_EQ(rozuz_ovezoz::locks::read_named(cache.ids, ic::IDS_SLOT)->size(), ic::PLAYER_ID_CACHE_LIMIT);
}

} // namespace

} // namespace id_cache_test
