/*
 * Pins down how the "bliss", "hunt" and "inventory" sections of a plugin map become one
 * BlissSettings value, and how the bliss items and drinks are named and numbered. The settings
 * tests pass JSON text through a small helper to read_bliss_settings, which replaces values of the
 * wrong type with defaults instead of failing. The last two tests use no settings.
 */
#include "ruzad_ived/plugins/bliss/items.hpp"

#include <gtest/gtest.h>

namespace bliss_items_test
{

namespace
{

namespace b = ruzad_ived::plugins::bliss::items;
using nlohmann::json;

// The text must hold a JSON object at the top, since get<json::object_t>() throws for any other
// type.
b::BlissSettings read(const char* plugins)
{
    auto map = json::parse(plugins).get<json::object_t>();
    return b::read_bliss_settings(&map);
}

TEST(BlissSettings, take_their_defaults_without_a_usable_section)
{
    const b::BlissSettings defaults{};
    EXPECT_EQ(b::read_bliss_settings(nullptr), defaults);
    EXPECT_EQ(read(R"({"bliss": [true]})"), defaults);
    EXPECT_EQ(read(R"({"bliss": "on"})"), defaults);
    EXPECT_EQ(defaults.threshold, 84);
    EXPECT_EQ(defaults.pohlebka_threshold, 50);
    EXPECT_TRUE(defaults.skip_during_hunt);

    // A "bliss" value of the wrong type does not stop the "hunt" section from being read: skipping
    // during hunts keeps its default of true, so autoHunt still counts.
    auto hunting = read(R"({"bliss": 5, "hunt": {"autoHunt": true}})");
    EXPECT_TRUE(hunting.auto_hunt);
}

TEST(BlissSettings, read_per_cent_thresholds_whole_and_within_1_to_99)
{
    struct Case
    {
        const char* value;
        std::uint8_t threshold;
        std::uint8_t pohlebka_threshold;
    };

    const Case cases[] = {
        {"0", 1, 1},
        {"0.7", 1, 1},
        {"12.9", 12, 12},
        {"150", 99, 99},
        {"-5", 84, 50},
        {"\"30\"", 84, 50},
        {"null", 84, 50},
        {"-0.0", 1, 1},
        {"1e300", 99, 99},
        {"99", 99, 99},
        {"18446744073709551615", 99, 99},
    };
    for (const auto& c : cases)
    {
        // The value is pasted in unquoted, so a row can be a number, null or, with its own quotes,
        // a text. Both thresholds get the same value, which shows that they share the range but
        // fall back to different defaults, 84 and 50.
        auto text =
            std::string(R"({"bliss": {"threshold": )") + c.value + R"(, "pohlebkaThreshold": )" + c.value + "}}";
        auto settings = read(text.c_str());
        EXPECT_EQ(settings.threshold, c.threshold) << c.value;
        EXPECT_EQ(settings.pohlebka_threshold, c.pohlebka_threshold) << c.value;
    }
}

TEST(BlissSettings, read_the_order_and_switches_exactly)
{
    EXPECT_EQ(read(R"({"bliss": {"order": "eliksir_first"}})").order, b::BlissOrder::EliksirFirst);
    // Matching is exact and case-sensitive; a near miss or a number gives ZelyeFirst.
    for (auto order : {R"("Eliksir_first")", R"("eliksir")", R"(1)", R"("zelye_first")"})
    {
        auto text = std::string(R"({"bliss": {"order": )") + order + "}}";
        EXPECT_EQ(read(text.c_str()).order, b::BlissOrder::ZelyeFirst) << order;
    }
    // Switches accept JSON booleans alone: the 1 leaves pohlebkaEnabled off, and "no" leaves
    // skipDuringHunt at its default, true.
    auto settings = read(R"({"bliss": {"enabled": true, "pohlebkaEnabled": 1, "skipDuringHunt": "no"}})");
    EXPECT_TRUE(settings.enabled);
    EXPECT_FALSE(settings.pohlebka_enabled);
    EXPECT_TRUE(settings.skip_during_hunt);
}

TEST(BlissSettings, read_the_hunt_only_while_skipping_during_hunts)
{
    EXPECT_TRUE(read(R"({"bliss": {}, "hunt": {"autoHunt": true}})").auto_hunt);
    EXPECT_FALSE(read(R"({"bliss": {"skipDuringHunt": false}, "hunt": {"autoHunt": true}})").auto_hunt);
    EXPECT_FALSE(read(R"({"bliss": {}, "hunt": {"autoHunt": "true"}})").auto_hunt);
}

TEST(BlissSettings, keep_the_last_bliss_potion_by_its_id_only)
{
    // The list must be an array inside an "inventory" object and contain the id; the display name
    // does not match.
    EXPECT_TRUE(read(R"({"inventory": {"keepLastCharge": ["sushi", "zelye_blazhenstva"]}})").keep_last_bliss_potion);
    EXPECT_FALSE(read(R"({"inventory": {"keepLastCharge": ["Зелье Блаженства"]}})").keep_last_bliss_potion);
    EXPECT_FALSE(read(R"({"inventory": {"keepLastCharge": []}})").keep_last_bliss_potion);
    EXPECT_FALSE(read(R"({"inventory": {"keepLastCharge": "zelye_blazhenstva"}})").keep_last_bliss_potion);
    EXPECT_FALSE(read(R"({"inventory": ["zelye_blazhenstva"]})").keep_last_bliss_potion);
}

TEST(BlissItems, name_the_items_from_the_catalog)
{
    EXPECT_EQ(b::bliss_item_display_name(b::BlissItem::Zelye), "Зелье Блаженства");
    EXPECT_EQ(b::bliss_item_display_name(b::BlissItem::Eliksir), "Эликсир Блаженства");
    EXPECT_EQ(b::bliss_item_display_name(b::BlissItem::Pohlebka), "Рыбная похлёбка");
    EXPECT_TRUE(b::is_bliss_item_name("Рыбная похлёбка"));
    EXPECT_TRUE(b::is_bliss_item_name("Зелье Блаженства"));
    // Names are compared exactly: "е" in place of "ё" is already a different name, and so is a
    // lower-case first letter.
    EXPECT_FALSE(b::is_bliss_item_name("Рыбная похлебка"));
    EXPECT_FALSE(b::is_bliss_item_name("зелье блаженства"));
}

TEST(BlissDrink, numbers_and_debug_forms)
{
    const b::BlissDrink zelye{b::BlissDrink::Kind::Blazh, b::BlissOrder::ZelyeFirst};
    const b::BlissDrink eliksir{b::BlissDrink::Kind::Blazh, b::BlissOrder::EliksirFirst};
    // The stew has no order of its own, so its number is 2 and its debug form carries no brackets.
    const b::BlissDrink stew{b::BlissDrink::Kind::Pohlebka};
    EXPECT_EQ(zelye.number(), 0);
    EXPECT_EQ(eliksir.number(), 1);
    EXPECT_EQ(stew.number(), 2);
    EXPECT_EQ(zelye.debug_text(), "Blazh(ZelyeFirst)");
    EXPECT_EQ(eliksir.debug_text(), "Blazh(EliksirFirst)");
    EXPECT_EQ(stew.debug_text(), "Pohlebka");
}

} // namespace

} // namespace bliss_items_test
