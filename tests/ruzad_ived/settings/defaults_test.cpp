/*
 * Checks the default settings of sections from three sides: the stored JSON texts against a
 * separate list of keys, types and values; the filling of a document from those texts; and the
 * typed readers, whose own defaults must agree with the same texts. The first test flattens nested
 * objects to dotted paths and compares maps. A changed default therefore has to be changed in the
 * key list too, and in the typed reader where one is tested here.
 */
#include "ruzad_ived/settings/defaults.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"
#include "ruzad_ived/settings/default_key_lists.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace defaults_test
{

namespace
{

namespace s = ruzad_ived::settings;
using nlohmann::json;
using settings_test::DEFAULT_KEYS;
using settings_test::DEFAULT_SECTIONS;

// The type is kept beside the value because the json library holds 1 and 1.0 equal, which the
// value alone would let pass.
struct Leaf
{
    std::string type;
    json value;

    bool operator==(const Leaf&) const = default;
};

// Names the JSON type in the words of the key lists. For an array the listed type is handed back
// as long as it starts with list, so a difference in the elements shows up in the value and not in
// the type.
std::string type_name(const json& value, const std::string& listed)
{
    switch (value.type())
    {
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer";
        case json::value_t::string:
            return "text";
        case json::value_t::object:
            return "object";
        case json::value_t::array:
            // The key lists name the element type where there is one.
            return listed.starts_with("list") ? listed : "list";
        default:
            return "other";
    }
}

// Non-empty objects are opened; everything else is a leaf under its dotted path.
void flatten(const json& value, const std::string& prefix, std::map<std::string, json>& out)
{
    for (const auto& [key, member] : value.items())
    {
        auto path = prefix.empty() ? key : prefix + "." + key;
        // An empty object is kept as a leaf; opening it would leave no trace of its key in the
        // map.
        if (member.is_object() && !member.empty())
        {
            flatten(member, path, out);
        }
        else
        {
            out[path] = member;
        }
    }
}

TEST(SectionDefaults, each_default_holds_exactly_the_listed_keys_types_and_values)
{
    for (const auto& section : DEFAULT_SECTIONS)
    {
        auto text = s::section_default_text(section.name);
        ASSERT_TRUE(text) << section.name;
        auto parsed = json::parse(*text);
        ASSERT_TRUE(parsed.is_object()) << section.name;

        std::map<std::string, json> leaves;
        flatten(parsed, "", leaves);
        std::map<std::string, Leaf> actual;
        std::map<std::string, Leaf> listed;
        for (const auto& row : DEFAULT_KEYS)
        {
            if (row.section != section.name)
            {
                continue;
            }
            auto key = std::string(row.key);
            listed[key] = Leaf{std::string(row.type), json::parse(row.value)};
            // A listed key that the default lacks is left out of actual, so the maps differ and
            // the failure shows which key.
            if (auto leaf = leaves.find(key); leaf != leaves.end())
            {
                actual[key] = Leaf{type_name(leaf->second, std::string(row.type)), leaf->second};
            }
        }
        // A key in the default that has no row is entered in actual alone, so it breaks the
        // equality too.
        for (const auto& [key, value] : leaves)
        {
            if (!listed.contains(key))
            {
                actual[key] = Leaf{"unlisted", value};
            }
        }
        EXPECT_EQ(actual, listed) << section.name;
    }
}

TEST(SectionDefaults, are_compact_with_members_in_key_order)
{
    for (const auto& spec : s::SECTION_TABLE)
    {
        if (spec.default_text)
        {
            // Dumping sorts the keys and adds no white space, so the text survives the round trip
            // only if it was already in that form.
            EXPECT_EQ(json::parse(*spec.default_text).dump(), *spec.default_text) << spec.name;
        }
    }
}

TEST(SectionDefaults, belong_to_the_table_rows_in_table_order_and_scope)
{
    std::vector<std::string_view> with_default;
    for (const auto& spec : s::SECTION_TABLE)
    {
        if (spec.default_text)
        {
            with_default.push_back(spec.name);
        }
    }
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(with_default.size(), std::size(DEFAULT_SECTIONS));
    for (std::size_t i = 0; i < with_default.size(); ++i)
    {
        EXPECT_EQ(with_default[i], DEFAULT_SECTIONS[i].name);
        EXPECT_EQ(
            s::find_section(DEFAULT_SECTIONS[i].name)->scope == s::SectionScope::Global,
            DEFAULT_SECTIONS[i].global)
            << DEFAULT_SECTIONS[i].name;
    }
    for (auto shared : {"loot", "slot_machine", "trade", "clan_wars", "resource_exchange", "dealer_house"})
    {
        EXPECT_EQ(s::section_default_text(shared), R"({"enabled":true})") << shared;
    }
}

TEST(SectionDefaults, fill_a_new_character_as_the_product_expects)
{
    // Starts from an empty map, so the values checked below can only have come from the defaults.
    s::SectionMap plugins;
    s::apply_section_defaults(plugins, s::SECTION_TABLE, s::SectionScope::PerCharacter);

    EXPECT_EQ(plugins["movement"]["island"]["schedule"]["from"], "22:00");
    EXPECT_EQ(plugins["movement"]["island"]["schedule"]["to"], "08:00");
    const auto& doctor = plugins["doctor"];
    EXPECT_EQ(doctor["autoHealEnabled"], true);
    for (auto grade : {"light", "medium", "hard", "battle"})
    {
        EXPECT_EQ(doctor[grade]["message"], "Лечу за {price} NV, согласны?") << grade;
        EXPECT_EQ(doctor[grade]["price"], 0) << grade;
    }
    const auto& groups = plugins["battle"]["groups"];
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2]["name"], "Уровни 0–99");
    EXPECT_FALSE(groups[2].contains("stop"));
    EXPECT_EQ(groups[0]["stop"], json::parse(R"({"instant": true})"));
}

TEST(SectionDefaults, fill_around_the_values_a_document_holds)
{
    auto plugins = json::parse(R"({
        "battle": {"groups": [{"id": "mine"}]},
        "telegram": {"token": "123:abc"},
        "client": {"uiFontSize": "12"}
    })")
                       .get<json::object_t>();
    // Each run handles one scope. Filling goes into objects member by member but takes a list as a
    // whole: telegram keeps its token and gains chatId and events, while groups stays the one
    // entry given.
    s::apply_section_defaults(plugins, s::SECTION_TABLE, s::SectionScope::PerCharacter);
    s::apply_section_defaults(plugins, s::SECTION_TABLE, s::SectionScope::Global);
    EXPECT_EQ(plugins["battle"]["groups"], json::parse(R"([{"id": "mine"}])"));
    EXPECT_EQ(plugins["telegram"]["token"], "123:abc");
    EXPECT_EQ(plugins["telegram"]["chatId"], "");
    EXPECT_EQ(plugins["telegram"]["events"]["trauma"], true);
    EXPECT_EQ(plugins["client"]["uiFontSize"], "12");
    EXPECT_EQ(plugins["client"]["theme"], "ashen");
    EXPECT_FALSE(plugins.contains("loot_prices"));
}

// The typed readers start from the one list: a section without the member
// reads as the list's value, and so does the list's own document.
json listed_section(const char* name)
{
    return json::parse(*s::section_default_text(name));
}

// Each typed reader gives for an empty section what it gives for the listed
// default document: a typed default that drifted from the list reads apart.
TEST(SectionDefaults, every_typed_reader_reads_an_empty_section_as_the_listed_document)
{
    const json empty = json::object();
    {
        namespace config = ruzad_ived::plugins::battle::scenario::config;
        const json listed = listed_section("battle");
        EXPECT_EQ(config::read_battle_settings(&empty), config::read_battle_settings(&listed));
        // A null pointer stands for a section that is not there; it has to read like an empty one.
        EXPECT_EQ(config::read_battle_settings(nullptr), config::read_battle_settings(&listed));
    }
    {
        namespace hunt = ruzad_ived::plugins::hunt;
        const json listed = listed_section("hunt");
        EXPECT_EQ(hunt::read_hunt_settings(&empty), hunt::read_hunt_settings(&listed));
        EXPECT_EQ(hunt::read_hunt_settings(nullptr), hunt::read_hunt_settings(&listed));
    }
    {
        namespace step = ruzad_ived::plugins::fishing::step;
        // This reader takes a reference, so there is no null form to try.
        EXPECT_EQ(step::read_fishing_settings(empty), step::read_fishing_settings(listed_section("fishing")));
    }
    {
        // Both readers take the character's sections: the bliss switches read
        // the hunt's and the inventory's too.
        const s::SectionMap none;
        s::SectionMap listed;
        // The map holds the sections these readers draw on; with one left out, a switch read from
        // it would be compared with the reader's own default instead of the listed one.
        for (const char* name : {"bliss", "hunt", "inventory", "loadout"})
            listed[name] = listed_section(name);
        namespace bliss = ruzad_ived::plugins::bliss::items;
        namespace loadout = ruzad_ived::plugins::loadout::settings::loadout;
        EXPECT_EQ(bliss::read_bliss_settings(&none), bliss::read_bliss_settings(&listed));
        EXPECT_EQ(bliss::read_bliss_settings(nullptr), bliss::read_bliss_settings(&listed));
        EXPECT_EQ(loadout::read_loadout_settings(none), loadout::read_loadout_settings(listed));
    }
}

TEST(SectionDefaults, the_typed_readers_start_from_the_listed_values)
{
    namespace config = ruzad_ived::plugins::battle::scenario::config;
    // The auto copies the member out, so it outlives the parsed document, a temporary that ends
    // with this statement.
    const auto listed = json::parse(*s::section_default_text("battle"))["betweenBattles"];
    const json empty = json::object();
    const json document = json::parse(*s::section_default_text("battle"));
    // The cast gives the three entries one type, const json*; with a plain nullptr the list's type
    // could not be deduced.
    for (const json* section : {static_cast<const json*>(nullptr), &empty, &document})
    {
        const auto read = config::read_battle_settings(section).between_battles;
        // Comparing with the values in the text itself catches a reader that ignores its input:
        // the test above would pass if the document and an empty section both gave the same wrong
        // number.
        EXPECT_EQ(read.hp_wait, listed["hpWait"].get<int>());
        EXPECT_EQ(read.mp_wait, listed["mpWait"].get<int>());
    }
}

} // namespace

} // namespace defaults_test
