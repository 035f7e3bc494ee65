/*
 * Pins the section table and the functions that parse, complete, split and strip the settings.
 * Settings text becomes a root with a version, a plugins map and the other top-level keys; the
 * remaining functions work on such a plugins map, guided by the scope, private keys and default
 * text of each table row. Bad input is expected to end in defaults and a log line, so several
 * tests capture the log and compare whole lines. The helpers at the top turn maps and captured
 * records into values that are easy to compare.
 */
#include "ruzad_ived/settings/settings.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace ruzad_ived_settings_settings_test
{

namespace
{

namespace s = ruzad_ived::settings;
namespace log = common::log;
using nlohmann::json;

// The text has to be a JSON object: parse throws on broken JSON and get on any other type, which
// fails the calling test.
s::SectionMap map_of(const char* text)
{
    return json::parse(text).get<json::object_t>();
}

// The keys come out in the map's own order, so the expected lists in these tests are alphabetical.
std::vector<std::string> keys_of(const s::SectionMap& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
    {
        keys.push_back(key);
    }
    return keys;
}

// Keeps the records of the settings target and renders each as level and text, such as "WARN
// settings root is not an object; using defaults". Lines logged under other targets cannot upset a
// comparison.
std::vector<std::string> settings_lines(const log::ScopedCapture& capture)
{
    std::vector<std::string> lines;
    for (const auto& record : capture.records())
    {
        if (record.target == "ruzad_ived::settings")
        {
            lines.push_back(std::string(log::level_name(record.level)) + " " + record.text);
        }
    }
    return lines;
}

TEST(SectionTable, holds_the_fifty_one_rows_in_order_with_their_scopes_and_defaults)
{
    ASSERT_EQ(s::SECTION_TABLE.size(), 51u);
    // Fixed positions at the start, near the end and at the last row catch a row that was inserted
    // or moved while the count stayed the same.
    EXPECT_EQ(s::SECTION_TABLE[0].name, "autorelogin");
    EXPECT_EQ(s::SECTION_TABLE[42].name, "reminders");
    EXPECT_EQ(s::SECTION_TABLE[50].name, "auto_invis");

    std::vector<std::string> globals;
    std::vector<std::string> without_default;
    std::set<std::string_view> names;
    for (const auto& spec : s::SECTION_TABLE)
    {
        names.insert(spec.name);
        if (spec.scope == s::SectionScope::Global)
        {
            globals.emplace_back(spec.name);
        }
        if (!spec.default_text)
        {
            without_default.emplace_back(spec.name);
        }
    }
    // The set drops duplicates, so a size equal to the row count proves the names unique.
    EXPECT_EQ(names.size(), 51u);
    // Both lists were gathered in table order, so these comparisons also fail when rows change
    // places.
    EXPECT_EQ(globals, (std::vector<std::string>{"clan_wars", "client", "loot_prices"}));
    EXPECT_EQ(
        without_default,
        (std::vector<std::string>{
            "autorelogin",
            "toolbar",
            "herbalist",
            "knowledge_base",
            "forum",
            "guide",
            "notebook",
            "loot_prices",
            "ratings"}));
}

TEST(SectionTable, names_private_keys_and_the_castle_trip_legs)
{
    struct Case
    {
        const char* section;
        std::vector<std::string> keys;
    };

    // Eleven of these rows have private keys and "doctor" has none. The count further down ties
    // the table to the same eleven, so giving another section private keys means adding it here.
    const Case cases[] = {
        {"toolbar", {"openTabs"}},
        {"player_info", {"favorites", "blocked", "clans"}},
        {"battle", {"reportBosses"}},
        {"movement", {"mapXmlPath"}},
        {"recurring", {"target", "resume"}},
        {"notifications", {"customCues"}},
        {"telegram", {"token", "chatId"}},
        {"notebook", {"text"}},
        {"reminders", {"items"}},
        {"global_chat", {"enabled", "prompted"}},
        {"client", {"sightingsToken"}},
        {"doctor", {}},
    };
    for (const auto& c : cases)
    {
        const auto* spec = s::find_section(c.section);
        ASSERT_NE(spec, nullptr) << c.section;
        EXPECT_EQ(std::vector<std::string>(spec->private_keys.begin(), spec->private_keys.end()), c.keys) << c.section;
    }
    std::size_t with_keys = 0;
    for (const auto& spec : s::SECTION_TABLE)
    {
        with_keys += spec.private_keys.empty() ? 0 : 1;
        EXPECT_EQ(spec.trip_legs.has_value(), spec.name == "clan_castle") << spec.name;
    }
    EXPECT_EQ(with_keys, 11u);
    EXPECT_EQ(s::find_section("clan_castle")->trip_legs, (s::TripLegs{true, 0x0F, false, 0x0F}));
    // The lookup is case-sensitive, and an unknown name gives a null pointer.
    EXPECT_EQ(s::find_section("Battle"), nullptr);
}

TEST(ParseSettingsText, falls_back_to_the_default_root_with_one_warning)
{
    struct Case
    {
        std::string text;
        std::string line;
    };

    // The last text holds a complete object, yet nothing of it is kept. The parser reads "tr" of
    // "trailing" as the start of the literal true and fails on the "a" in column 33. The JSON
    // library's own wording is part of the expected lines, but not the "last read" part in which
    // it quotes the input.
    const Case cases[] = {
        {"",
         "WARN settings parse failed (parse error at line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal); using defaults"},
        {"[]", "WARN settings root is not an object; using defaults"},
        {"\"text\"", "WARN settings root is not an object; using defaults"},
        {R"({"version": 2, "plugins": {}} trailing)",
         "WARN settings parse failed (parse error at line 1, column 33: syntax error while parsing value - invalid "
         "literal); using defaults"},
    };
    for (const auto& c : cases)
    {
        log::ScopedCapture capture;
        auto root = s::parse_settings_text(c.text);
        EXPECT_EQ(root, s::SettingsRoot{}) << c.text;
        EXPECT_EQ(settings_lines(capture), std::vector<std::string>{c.line}) << c.text;
    }
}

TEST(ParseSettingsText, a_parse_failure_never_quotes_the_file)
{
    log::ScopedCapture capture;
    (void)s::parse_settings_text(R"({"plugins": {"telegram": {"token": "123:SECRET-abc}})");
    auto lines = settings_lines(capture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].starts_with("WARN settings parse failed (parse error at line 1")) << lines[0];
}

TEST(ParseSettingsText, reads_the_version_leniently)
{
    struct Case
    {
        const char* version;
        std::uint32_t expected;
        std::vector<std::string> lines;
    };

    // Versions below 2 are raised to 2 and higher ones are kept. 4294967295 is the largest 32-bit
    // value; one more counts as missing, which gives 2 and a warning. Values that are not
    // non-negative integers, 3.0 among them, give 2 without a log line.
    const Case cases[] = {
        {"0", 2, {}},
        {"1", 2, {}},
        {"2", 2, {}},
        {"7", 7, {}},
        {"4294967295", 4294967295u, {}},
        {"4294967296", 2, {"WARN settings version 4294967296 exceeds u32; treating as missing"}},
        {"\"2\"", 2, {}},
        {"-3", 2, {}},
        {"3.0", 2, {}},
        {"true", 2, {}},
        {"null", 2, {}},
    };
    for (const auto& c : cases)
    {
        log::ScopedCapture capture;
        auto root = s::parse_settings_text(std::string(R"({"version": )") + c.version + "}");
        EXPECT_EQ(root.version, c.expected) << c.version;
        EXPECT_EQ(settings_lines(capture), c.lines) << c.version;
    }
    log::ScopedCapture capture;
    EXPECT_EQ(s::parse_settings_text("{}").version, 2u);
    EXPECT_TRUE(settings_lines(capture).empty());
    EXPECT_EQ(s::settings_from_value(json{{"version", 5}}).version, 5u);
}

TEST(ParseSettingsText, keeps_sections_of_any_type_and_other_top_level_keys)
{
    log::ScopedCapture capture;
    auto root = s::parse_settings_text(
        R"({"zeta": [1], "plugins": {"battle": {"a": 1}, "odd": 5, "list": []}, "version": 3, "alpha": {"x": null}})");
    EXPECT_TRUE(settings_lines(capture).empty());
    EXPECT_EQ(root.version, 3u);
    EXPECT_EQ(json(root.plugins), json::parse(R"({"battle": {"a": 1}, "odd": 5, "list": []})"));
    EXPECT_EQ(json(root.extra), json::parse(R"({"zeta": [1], "alpha": {"x": null}})"));
    // Version and plugins come first, then the other keys in alphabetical order, so "alpha"
    // precedes "zeta" although the input had them the other way round. The text is indented by two
    // spaces and has no final newline.
    EXPECT_EQ(
        s::settings_to_text(root),
        "{\n"
        "  \"version\": 3,\n"
        "  \"plugins\": {\n"
        "    \"battle\": {\n"
        "      \"a\": 1\n"
        "    },\n"
        "    \"list\": [],\n"
        "    \"odd\": 5\n"
        "  },\n"
        "  \"alpha\": {\n"
        "    \"x\": null\n"
        "  },\n"
        "  \"zeta\": [\n"
        "    1\n"
        "  ]\n"
        "}");
}

TEST(ParseSettingsText, drops_plugins_that_are_no_object_but_keeps_the_rest)
{
    log::ScopedCapture capture;
    // Two faults in one root: each is logged on its own, the version first, and neither stops
    // "theme" from being read. The rejected plugins array does not turn up among the extra keys.
    auto root = s::parse_settings_text(R"({"version": 99999999999, "plugins": [1, 2], "theme": "dark"})");
    EXPECT_EQ(root.version, 2u);
    EXPECT_TRUE(root.plugins.empty());
    EXPECT_EQ(json(root.extra), json::parse(R"({"theme": "dark"})"));
    EXPECT_EQ(
        settings_lines(capture),
        (std::vector<std::string>{
            "WARN settings version 99999999999 exceeds u32; treating as missing",
            "WARN settings.plugins is not an object; ignoring it"}));
}

TEST(ApplySectionDefaults, fills_exactly_the_per_character_sections_that_have_defaults)
{
    s::SectionMap plugins;
    s::apply_section_defaults(plugins, s::SECTION_TABLE, s::SectionScope::PerCharacter);
    // Of the 51 rows 3 are global, which leaves 48, and 8 of those have no default text, which
    // leaves 40. The ninth row without a default, "loot_prices", is global.
    EXPECT_EQ(plugins.size(), 40u);
    for (const auto& spec : s::SECTION_TABLE)
    {
        bool expected = spec.scope == s::SectionScope::PerCharacter && spec.default_text.has_value();
        EXPECT_EQ(plugins.contains(std::string(spec.name)), expected) << spec.name;
    }
    EXPECT_FALSE(plugins.contains("autorelogin"));
    EXPECT_FALSE(plugins.contains("client"));
    EXPECT_FALSE(plugins.contains("clan_wars"));

    s::SectionMap global;
    s::apply_section_defaults(global, s::SECTION_TABLE, s::SectionScope::Global);
    // "loot_prices" is global as well but has no default, so it is not created.
    EXPECT_EQ(keys_of(global), (std::vector<std::string>{"clan_wars", "client"}));
}

TEST(ApplySectionDefaults, never_replaces_what_is_present_at_any_depth)
{
    auto plugins = map_of(R"({
        "movement": {"island": {"schedule": {"to": "07:00"}}},
        "battle": {"groups": []},
        "telegram": {"token": "t0k", "chat": {"boss": null}},
        "mine": "not an object",
        "unknown_section": {"a": 1}
    })");
    s::apply_section_defaults(plugins, s::SECTION_TABLE, s::SectionScope::PerCharacter);

    const auto& schedule = plugins["movement"]["island"]["schedule"];
    // Only "to" was present, and it keeps its value while its missing siblings are filled in
    // around it, three levels down.
    EXPECT_EQ(schedule, json::parse(R"({"enabled": false, "from": "22:00", "target": "", "to": "07:00"})"));
    EXPECT_EQ(plugins["movement"]["island"]["target"], "");
    EXPECT_EQ(plugins["movement"]["mapTime"], "auto");
    // An empty array counts as present and is not filled from the default; the same goes for the
    // null under "boss" below.
    EXPECT_EQ(plugins["battle"]["groups"], json::array());
    EXPECT_EQ(plugins["battle"]["reportBosses"], true);
    EXPECT_EQ(plugins["telegram"]["token"], "t0k");
    EXPECT_EQ(plugins["telegram"]["chatId"], "");
    EXPECT_TRUE(plugins["telegram"]["chat"]["boss"].is_null());
    EXPECT_EQ(plugins["telegram"]["chat"]["auction"], false);
    EXPECT_EQ(plugins["mine"], "not an object");
    EXPECT_EQ(plugins["unknown_section"], json::parse(R"({"a": 1})"));

    // The defaults left the string in place, but asking for the section as an object replaces it
    // with an empty one.
    auto mine = s::section_object_mut(plugins, "mine");
    EXPECT_EQ(mine, json::object());
}

TEST(ApplySectionDefaults, skips_a_default_that_does_not_parse_with_an_error_line)
{
    // An array cannot have zero elements, so the spans below take a length of 0 over this one and
    // the element is not part of them.
    constexpr std::string_view no_keys[1] = {""};
    const s::SectionSpec table[] = {
        {"broken", std::span(no_keys, 0), R"({"a": )", std::nullopt, s::SectionScope::PerCharacter},
        {"fine", std::span(no_keys, 0), R"({"a": 1})", std::nullopt, s::SectionScope::PerCharacter},
    };
    auto plugins = map_of(R"({"broken": {"kept": true}})");
    log::ScopedCapture capture;
    s::apply_section_defaults(plugins, table, s::SectionScope::PerCharacter);
    // The section with the broken default keeps what it had, and the row after it is still
    // applied.
    EXPECT_EQ(json(plugins), json::parse(R"({"broken": {"kept": true}, "fine": {"a": 1}})"));
    EXPECT_EQ(
        settings_lines(capture),
        std::vector<std::string>{
            "ERROR plugin broken has malformed baked defaults (parse error at line 1, column 7: syntax error while "
            "parsing value - unexpected end of input; expected '[', '{', or a literal); skipping"});
}

TEST(MergeMissingKeys, leaves_non_objects_and_present_values_alone)
{
    struct Case
    {
        const char* target;
        const char* defaults;
        const char* expected;
    };

    // Merging goes deeper only where both sides hold an object: {"a": {"x": 0}} with {"a": {"b":
    // 1}} gives both keys under "a". A number, a null or an array already present stays as it is,
    // and so does the target when either side is no object at the top.
    const Case cases[] = {
        {R"({})", R"({"a": {"b": 1}, "c": [1]})", R"({"a": {"b": 1}, "c": [1]})"},
        {R"({"a": {"x": 0}})", R"({"a": {"b": 1}})", R"({"a": {"b": 1, "x": 0}})"},
        {R"({"a": 5})", R"({"a": {"b": 1}})", R"({"a": 5})"},
        {R"({"a": null})", R"({"a": true})", R"({"a": null})"},
        {R"({"c": []})", R"({"c": [1, 2]})", R"({"c": []})"},
        {R"([1])", R"({"a": 1})", R"([1])"},
        {R"({"a": 1})", R"([2])", R"({"a": 1})"},
    };
    for (const auto& c : cases)
    {
        auto target = json::parse(c.target);
        s::merge_missing_keys(target, json::parse(c.defaults));
        EXPECT_EQ(target, json::parse(c.expected)) << c.target << " + " << c.defaults;
    }
}

TEST(PlayerSlice, extract_moves_the_per_character_sections_out)
{
    auto plugins = map_of(R"({"client": {"a": 1}, "battle": 7, "xyz": {}, "loot_prices": []})");
    auto slice = s::extract_player_slice(plugins);
    EXPECT_EQ(slice.version, 2u);
    EXPECT_TRUE(slice.extra.empty());
    // The section moves by name whatever its type, here the number 7. Global and unknown sections
    // stay behind in the source map.
    EXPECT_EQ(json(slice.plugins), json::parse(R"({"battle": 7})"));
    EXPECT_EQ(keys_of(plugins), (std::vector<std::string>{"client", "loot_prices", "xyz"}));
}

TEST(PlayerSlice, retain_keeps_only_per_character_sections)
{
    // Here everything that is not a per-character section is dropped, global and unknown names
    // alike. "Battle" goes too, because names are matched with their case.
    auto plugins = map_of(R"({"login": {"nick": "x"}, "client": {}, "battle": {}, "xyz": 1, "Battle": {}})");
    s::retain_player_sections(plugins);
    EXPECT_EQ(keys_of(plugins), std::vector<std::string>{"battle"});
}

TEST(StripPrivateKeys, removes_top_level_private_keys_only)
{
    auto plugins = map_of(R"({
        "telegram": {"token": "t", "chatId": "c", "enabled": true},
        "battle": {"reportBosses": true, "nested": {"token": "kept", "reportBosses": 1}},
        "notebook": "a text section",
        "global_chat": {"enabled": true, "prompted": false, "quiet": true},
        "xyz": {"token": "kept"}
    })");
    s::strip_private_keys(plugins);
    // Keys are removed at the top level of a known section only. The nested "token" and
    // "reportBosses" survive, as does the token of the unknown section, and a section that is a
    // plain string is left whole.
    EXPECT_EQ(json(plugins), json::parse(R"({
        "telegram": {"enabled": true},
        "battle": {"nested": {"token": "kept", "reportBosses": 1}},
        "notebook": "a text section",
        "global_chat": {"quiet": true},
        "xyz": {"token": "kept"}
    })"));
}

TEST(SectionObjectMut, creates_or_replaces_the_section_as_an_object)
{
    auto plugins = map_of(R"({"doctor": {"a": 1}, "mine": [1]})");
    // The writes go through the returned reference into the map: the existing object gains a key,
    // the array is replaced by an object and the absent section is created.
    s::section_object_mut(plugins, "doctor")["b"] = 2;
    s::section_object_mut(plugins, "mine")["c"] = 3;
    s::section_object_mut(plugins, "fresh")["d"] = 4;
    EXPECT_EQ(json(plugins), json::parse(R"({"doctor": {"a": 1, "b": 2}, "mine": {"c": 3}, "fresh": {"d": 4}})"));
}

TEST(NonBlankText, trims_unicode_white_space_and_drops_blank_texts)
{
    struct Case
    {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };

    // The no-break space, U+3000 and U+2003 are trimmed like ASCII blanks, while the blank inside
    // "a b" stays. Text with nothing left gives no value, not an empty string.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"\u00a0\u3000", std::nullopt},
        {"  Ник  ", "Ник"},
        {"\u00a0a b\u2003", "a b"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(s::non_blank_text(c.text), c.expected) << c.text.value_or("(none)");
    }
}

} // namespace

} // namespace ruzad_ived_settings_settings_test
