// The game palette: every colour checked, one rule built into the block in member order.
#include "app/commands/palette.hpp"

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/proxy/palette.hpp"

namespace palette_test
{

namespace
{

using dispatch_fixture::EngineFixture;
namespace palette = keldmark_lib::commands::palette;

// Sends palettes through the `set_game_palette` command and checks the CSS rule that ends up in
// the proxy state. The tests write through the fixture's call(), then read the shared state back
// with stored() and restyle_off(). COLOURS is the valid input and RULE the exact text it must
// give, so a colour changed in one has to be changed in the other. Bad inputs are altered copies
// of COLOURS, sent after a good palette is in place, so a refusal can be seen to leave that rule
// alone.
const nlohmann::json COLOURS = {
    {"page", "#1a1b1c"},
    {"card", "#202020"},
    {"parchment", "#303030"},
    {"header", "#404040"},
    {"line", "#505050"},
    {"link", "#606060"},
    {"fg", "#707070"},
    {"muted", "#808081"},
    {"danger", "#909090"},
    {"success", "#a0a0a0"},
    {"grey", "#808080"},
};

// nlohmann::json sorts an object's keys, so a rule built by walking the object would begin with
// `card` and fail here. `muted` and `grey` differ only in their last digit, which shows up a swap
// of the two.
const std::string RULE =
    ":root{--kdg-page:#1a1b1c;--kdg-card:#202020;--kdg-parchment:#303030;--kdg-header:#404040;--kdg-line:#505050;"
    "--kdg-link:#606060;--kdg-fg:#707070;--kdg-muted:#808081;--kdg-danger:#909090;--kdg-success:#a0a0a0;"
    "--kdg-grey:#808080;}";

class Palette : public EngineFixture
{
protected:
    // The vars rule inside the block that pages receive now.
    std::string stored()
    {
        const auto block = rozuz_ovezoz::proxy_state::game_palette_block(*context().proxy_state);
        const std::string_view open = "<style id=\"kd-gp-vars\">";
        if (!block || !block->starts_with(open))
        {
            // Differs from both RULE and the empty string, so a missing block can't pass for an
            // emptied rule.
            return "<no block>";
        }
        // The opening tag has 23 characters: with `</style>` found at 30, the 7 characters between
        // are returned.
        return block->substr(open.size(), block->find("</style>") - open.size());
    }

    // Compares the whole block, which is stricter than stored() being empty.
    bool restyle_off()
    {
        return rozuz_ovezoz::proxy_state::game_palette_block(*context().proxy_state) ==
               rozuz_ovezoz::proxy::palette::default_game_palette_block();
    }
};

TEST_F(Palette, an_object_or_an_array_stores_the_same_rule_and_none_empties_it)
{
    EXPECT_TRUE(restyle_off()) << "the engine starts with the restyle off";
    ASSERT_EQ(call("set_game_palette", {{"palette", COLOURS}}), "ok: null");
    EXPECT_EQ(stored(), RULE);
    EXPECT_FALSE(restyle_off());
    nlohmann::json array = nlohmann::json::array();
    for (const auto member : palette::MEMBERS)
    {
        // An array names no members, so position decides; the colours must be pushed in MEMBERS
        // order.
        array.push_back(COLOURS[std::string(member)]);
    }
    // Emptying the rule first proves that the RULE seen next comes from the array.
    ASSERT_EQ(call("set_game_palette", {{"palette", nullptr}}), "ok: null");
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(restyle_off()) << "no palette takes the shared default block";
    ASSERT_EQ(call("set_game_palette", {{"palette", array}}), "ok: null");
    EXPECT_EQ(stored(), RULE);
    ASSERT_EQ(call("set_game_palette"), "ok: null");
    EXPECT_EQ(stored(), "");
}

TEST_F(Palette, a_bad_palette_is_refused_with_its_reason_and_leaves_the_rule)
{
    ASSERT_EQ(call("set_game_palette", {{"palette", COLOURS}}), "ok: null");
    const std::string wrapper = "error: invalid args `palette` for command `set_game_palette`: ";
    auto with = [](const std::string& key, nlohmann::json value) {
        auto copy = COLOURS;
        copy[key] = std::move(value);
        return copy;
    };
    auto without = COLOURS;
    without.erase("grey");
    // Both colours are bad, so the reason shows which member is read first.
    auto two_bad = with("page", "red");
    two_bad["card"] = "blue";
    auto extra = COLOURS;
    extra["zebra"] = "#000000";
    const std::pair<nlohmann::json, std::string> cases[] = {
        {with("page", "#ABCDEF"), "not a #rrggbb colour: #ABCDEF"},
        {with("page", "#abc"), "not a #rrggbb colour: #abc"},
        {with("page", "#abcdef0"), "not a #rrggbb colour: #abcdef0"},
        {with("page", "abcdef0"), "not a #rrggbb colour: abcdef0"},
        {with("page", 5), "invalid type: integer `5`, expected a string"},
        // Members are read in byte order of their keys: "card" before "page".
        {two_bad, "not a #rrggbb colour: blue"},
        {without, "missing field `grey`"},
        {extra,
         "unknown field `zebra`, expected one of `page`, `card`, `parchment`, `header`, `line`, `link`, `fg`, "
         "`muted`, `danger`, `success`, `grey`"},
        {nlohmann::json::array({"#000000"}), "invalid length 1, expected 11 elements"},
        {"#000000", "invalid type: a string, expected a palette"},
    };
    for (const auto& [value, reason] : cases)
    {
        EXPECT_EQ(call("set_game_palette", {{"palette", value}}), wrapper + reason) << value.dump();
        EXPECT_EQ(stored(), RULE);
    }
    EXPECT_TRUE(palette::is_colour("#abcdef"));
}

} // namespace

} // namespace palette_test
