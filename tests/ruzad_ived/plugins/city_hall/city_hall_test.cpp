/*
 * Exercises a watch that looks for chosen scrolls in the stores of two cities.
 * apply_store_watch_config puts a new configuration into a WatchState and says which cities to
 * poll at once; evaluate_feed then compares a city's store with that configuration and returns a
 * name to announce. WatchState also remembers what was announced per city, so results depend on
 * the order of the calls and most tests replay a short sequence on one state.
 */
#include "ruzad_ived/plugins/city_hall/city_hall.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace city_hall_test
{

namespace
{

namespace ch = ruzad_ived::plugins::city_hall;
using ruzad_ived::plugins::city_hall::page::city_hall::CityHallStoreItem;
using Cities = std::vector<std::uint8_t>;

// Switches on the master flag alone; the city and scroll flags keep their defaults, which the
// tests below rely on being true.
ch::StoreWatchConfig on()
{
    ch::StoreWatchConfig config;
    config.puid = "p1";
    config.enabled = true;
    return config;
}

// Takes the names by value so that each can be moved into its item. Kind, image and quantity are
// fillers, since these tests tell items apart by name.
std::vector<CityHallStoreItem> store(std::vector<std::string> names)
{
    std::vector<CityHallStoreItem> out;
    for (auto& name : names)
    {
        out.push_back(CityHallStoreItem{.kind = {}, .name = std::move(name), .img = "tp.gif", .qty = 1});
    }
    return out;
}

TEST(StoreWatchCities, polls_the_flagged_cities_only_while_enabled_with_a_scroll)
{
    struct Case
    {
        bool master, first, second, a, b, c;
        Cities expected;
    };

    // A city is polled when the master flag, its own flag and at least one of the three scroll
    // flags are set. In the second row the first city is off and one scroll is on, which gives
    // {2}.
    const Case cases[] = {
        {true, true, true, true, true, true, {1, 2}},
        {true, false, true, false, true, false, {2}},
        {false, true, true, true, true, true, {}},
        {true, true, true, false, false, false, {}},
        {true, false, false, true, true, true, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ch::city_hall_watch_codes(c.master, c.first, c.second, c.a, c.b, c.c), c.expected)
            << c.master << c.first << c.second << c.a << c.b << c.c;
    }
}

TEST(ApplyStoreWatchConfig, switching_on_or_adding_a_scroll_polls_at_once_and_removing_one_polls_nothing)
{
    ch::WatchState state;
    // The state already holds the puid that on() uses, so the first call counts as switching on
    // and not as a change of character.
    state.config.puid = "p1";
    auto applied = ch::apply_store_watch_config(state, on());
    EXPECT_EQ(applied.poll_now, (Cities{1, 2})) << "Форпост before Октал";
    EXPECT_TRUE(applied.active);
    EXPECT_FALSE(applied.character_changed);

    auto fewer = on();
    fewer.swamp = false;
    applied = ch::apply_store_watch_config(state, fewer);
    EXPECT_TRUE(applied.poll_now.empty());
    EXPECT_TRUE(applied.active);

    applied = ch::apply_store_watch_config(state, on());
    EXPECT_EQ(applied.poll_now, (Cities{1, 2})) << "swamp back on polls every watched city";

    // The master flag stays true here, yet without a city to poll the watch counts as inactive.
    auto no_city = on();
    no_city.forpost = false;
    no_city.oktal = false;
    applied = ch::apply_store_watch_config(state, no_city);
    EXPECT_TRUE(applied.poll_now.empty());
    EXPECT_FALSE(applied.active);
}

TEST(ApplyStoreWatchConfig, a_new_character_forgets_the_announcements_and_polls_again)
{
    ch::WatchState state;
    state.config = on();
    state.announced = {std::uint8_t{1}, std::nullopt};
    auto other = on();
    // Nothing but the puid differs, so the immediate poll comes from the change of character and
    // not from a flag switched on.
    other.puid = "p2";
    const auto applied = ch::apply_store_watch_config(state, other);
    EXPECT_TRUE(applied.character_changed);
    EXPECT_EQ(applied.poll_now, (Cities{1, 2}));
    EXPECT_EQ(state.announced[0], std::nullopt);
}

TEST(EvaluateFeed, a_scroll_on_sale_is_announced_once_and_again_after_it_was_gone)
{
    ch::WatchState state;
    state.config = on();
    // The store without the scroll clears city 1's memory, which is why the last call announces
    // again. City 2 has its own slot and announces although city 1 already did.
    const auto selling = store({"Свиток опыта", "Телепорт (Гиблая Топь)"});
    EXPECT_EQ(ch::evaluate_feed(state, 1, selling), "Телепорт (Гиблая Топь)");
    EXPECT_EQ(ch::evaluate_feed(state, 1, selling), std::nullopt) << "second pass, still on sale";
    EXPECT_EQ(ch::evaluate_feed(state, 2, selling), "Телепорт (Гиблая Топь)") << "each city on its own";
    EXPECT_EQ(ch::evaluate_feed(state, 1, store({"Свиток опыта"})), std::nullopt);
    EXPECT_EQ(ch::evaluate_feed(state, 1, selling), "Телепорт (Гиблая Топь)");
}

TEST(EvaluateFeed, picks_the_first_watched_scroll_in_store_order_and_matches_names_loosely)
{
    ch::WatchState state;
    state.config = on();
    EXPECT_EQ(
        ch::evaluate_feed(state, 1, store({"Телепорт (Гиблая Топь)", "Телепорт (Форт Звенящей Листвы)"})),
        "Телепорт (Гиблая Топь)");
    // While the first scroll stays announced the second is not offered in its place, so an
    // unchanged store gives nothing.
    EXPECT_EQ(
        ch::evaluate_feed(state, 1, store({"Телепорт (Гиблая Топь)", "Телепорт (Форт Звенящей Листвы)"})),
        std::nullopt);
    // Matching ignores case and extra blanks, but the name is returned exactly as the store spells
    // it.
    EXPECT_EQ(ch::evaluate_feed(state, 2, store({"  телепорт   (гиблая топь) "})), "  телепорт   (гиблая топь) ");

    state.config.swamp = false;
    // City 1 still remembers its announcement from above; it is emptied so that the result depends
    // on the swamp flag alone.
    state.announced = {};
    EXPECT_EQ(
        ch::evaluate_feed(state, 1, store({"Телепорт (Гиблая Топь)", "Телепорт (Форт Звенящей Листвы)"})),
        "Телепорт (Форт Звенящей Листвы)")
        << "an unwatched match passes on to the next entry";
}

TEST(ApplyStoreWatchConfig, unwatching_the_announced_scroll_and_watching_it_again_announces_anew)
{
    ch::WatchState state;
    (void)ch::apply_store_watch_config(state, on());
    const auto selling = store({"Телепорт (Остров Туротор)"});
    ASSERT_TRUE(ch::evaluate_feed(state, 1, selling));
    auto off = on();
    off.turotor = false;
    (void)ch::apply_store_watch_config(state, off);
    // No store is evaluated while the scroll is off, so apply_store_watch_config itself has to
    // forget the announcement. If it were kept, the last call would return nothing, as the scroll
    // is still on sale.
    const auto applied = ch::apply_store_watch_config(state, on());
    EXPECT_EQ(applied.poll_now, (Cities{1, 2}));
    EXPECT_EQ(ch::evaluate_feed(state, 1, selling), "Телепорт (Остров Туротор)");
}

TEST(StoreWatchFromJson, reads_the_push_message_with_defaults_for_missing_flags)
{
    // A flag that is not a boolean counts as missing: "fort":"x" gives the default true, like the
    // absent forpost. A null character leaves the puid at its default as well.
    const auto config = ch::store_watch_from_json(
        nlohmann::json::parse(R"({"character":"k","enabled":true,"oktal":false,"fort":"x"})"));
    EXPECT_EQ(config.puid, "k");
    EXPECT_TRUE(config.enabled);
    EXPECT_FALSE(config.oktal);
    EXPECT_TRUE(config.fort);
    EXPECT_TRUE(config.forpost);
    EXPECT_EQ(ch::store_watch_from_json(nlohmann::json::parse(R"({"character":null})")), ch::StoreWatchConfig{});
    EXPECT_EQ(ch::city_hall_name(1), "Ратуша Форпоста");
    EXPECT_EQ(ch::city_hall_name(2), "Ратуша Октала");
    EXPECT_EQ(ch::city_hall_name(3), "Ратуша");
}

} // namespace

} // namespace city_hall_test
