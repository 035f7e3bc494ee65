/*
 * Runs the chord parser and the bindings reader over tables of good and bad input and compares
 * what comes back. Chords go in as plain text and return either unchanged or with an error kind.
 * Bindings go in as JSON, where an unusable entry is left out of the result while its neighbours
 * survive. The binding tests lean on the chord rules, since a refused chord removes its binding
 * whatever the action says.
 */
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hotkeys_test
{

namespace
{

namespace hk = ruzad_ived::plugins::hotkeys;
using nlohmann::json;

// Storing the expected error kind, not just a pass flag, lets a row pin which rule is reported
// when a chord breaks several.
struct ChordCase
{
    const char* text;
    std::optional<hk::KeyChordError> error; // none: accepted as written
};

// Letters and digits need Ctrl, Alt or Meta, so Shift+KeyQ fails as Types, while F5 may stand
// alone. Reservation looks at the whole combination: Alt+F4 is refused but Alt+Shift+F4 is
// accepted.
TEST(KeyChord, accepts_each_chord_in_its_one_written_form_and_names_the_first_failing_rule)
{
    using E = hk::KeyChordError;
    // The rows fit a split at the last plus, with modifiers in the order Ctrl, Alt, Shift, Meta
    // and no repeats. "+" therefore fails as Order on its empty modifier, while "Ctrl+" gets past
    // the modifiers and fails as Key on its empty key.
    const std::vector<ChordCase> cases = {
        {"F5", std::nullopt},
        {"Shift+F5", std::nullopt},
        {"Ctrl+Alt+Shift+Meta+F12", std::nullopt},
        {"F1", std::nullopt},
        {"F10", std::nullopt},
        {"Ctrl+KeyQ", std::nullopt},
        {"Alt+Digit1", std::nullopt},
        {"Meta+Digit0", std::nullopt},
        {"Ctrl+Shift+KeyA", std::nullopt},
        {"Ctrl+Alt+KeyC", std::nullopt},
        {"Ctrl+KeyW", std::nullopt},
        {"Alt+Shift+F4", std::nullopt},
        {"KeyQ", E::Types},
        {"Shift+KeyQ", E::Types},
        {"Digit1", E::Types},
        {"Shift+Digit9", E::Types},
        {"Alt+Ctrl+KeyQ", E::Order},
        {"Ctrl+Ctrl+KeyQ", E::Order},
        {"ctrl+KeyQ", E::Order},
        {" Ctrl+KeyQ", E::Order},
        {"+F5", E::Order},
        {"Ctrl++F5", E::Order},
        {"+", E::Order},
        {"Ctrl+Alt+Shift+Meta+Ctrl+F1", E::Order},
        // A bad modifier is found before a bad key.
        {"Hyper+Q", E::Order},
        {"Ctrl+Keyq", E::Key},
        {"Ctrl+KeyQQ", E::Key},
        {"Ctrl+", E::Key},
        {"Ctrl+Q", E::Key},
        {"F13", E::Key},
        {"F0", E::Key},
        {"f5", E::Key},
        {"Ctrl+Space", E::Key},
        {"", E::Key},
        {"Ctrl+KeyC", E::Reserved},
        {"Meta+KeyW", E::Reserved},
        {"Alt+F4", E::Reserved},
        {"Ctrl+Shift+KeyZ", E::Reserved},
        {"Alt+Meta+KeyH", E::Reserved},
        {"Shift+Meta+KeyZ", E::Reserved},
    };
    for (const auto& c : cases)
    {
        auto result = hk::parse_key_chord(c.text);
        if (c.error)
        {
            // The assertion must stop the test here, because error() may be read only when there
            // is no value.
            ASSERT_FALSE(result.has_value()) << c.text << " was accepted";
            EXPECT_EQ(result.error(), *c.error) << c.text << " gave " << hk::key_chord_error_text(result.error());
        }
        else
        {
            // The streamed message is evaluated only if the assertion fails, so error() is not
            // touched on an accepted chord.
            ASSERT_TRUE(result.has_value()) << c.text << " gave " << hk::key_chord_error_text(result.error());
            // Equality with the input shows that an accepted chord is not rewritten.
            EXPECT_EQ(*result, c.text);
        }
    }
}

TEST(KeyChord, error_kinds_have_fixed_texts)
{
    EXPECT_EQ(hk::key_chord_error_text(hk::KeyChordError::Order), "order");
    EXPECT_EQ(hk::key_chord_error_text(hk::KeyChordError::Key), "key");
    EXPECT_EQ(hk::key_chord_error_text(hk::KeyChordError::Types), "types");
    EXPECT_EQ(hk::key_chord_error_text(hk::KeyChordError::Reserved), "reserved");
}

// Malformed test JSON makes json::parse throw, so a typo in a section cannot pass for an empty
// result. The parsed value dies on return, so the bindings must not refer into it.
std::vector<hk::HotkeyBinding> bindings_of(const char* section)
{
    auto value = json::parse(section);
    return hk::parse_hotkey_bindings(&value);
}

// Keeps the order of the bindings, so one comparison checks which entries survived, how many and
// in what sequence.
std::vector<std::string> keys_of(const std::vector<hk::HotkeyBinding>& bindings)
{
    std::vector<std::string> keys;
    for (const auto& binding : bindings)
    {
        keys.push_back(binding.key);
    }
    return keys;
}

TEST(HotkeyBindings, sections_without_a_bindings_array_give_no_bindings)
{
    // A null pointer stands for a section that is not there, and is valid input.
    EXPECT_TRUE(hk::parse_hotkey_bindings(nullptr).empty());
    for (const char* section : {R"({"bindings": []})", "{}", R"({"bindings": {}})", "[]", "5"})
    {
        EXPECT_TRUE(bindings_of(section).empty()) << section;
    }
}

// Ctrl+KeyA carries a readable action yet is missing from the result, so its chord is refused. Of
// five entries two remain, in their original order.
TEST(HotkeyBindings, the_first_binding_of_a_chord_wins)
{
    auto bindings = bindings_of(R"({"bindings": [
        {"key": "F5", "action": {"kind": "reloadGame"}},
        {"key": "Ctrl+KeyA", "action": {"kind": "useSet", "setId": "a"}},
        {"key": "F5", "action": {"kind": "useSet", "setId": "b"}},
        {"key": "Ctrl+Alt+KeyC", "action": {"kind": "equipComplect", "name": "first"}},
        {"key": "Ctrl+Alt+KeyC", "action": {"kind": "equipComplect", "name": "second"}}
    ]})");
    // Has to be an assertion, since the lines below index both elements.
    ASSERT_EQ(keys_of(bindings), (std::vector<std::string>{"F5", "Ctrl+Alt+KeyC"}));
    EXPECT_EQ(bindings[0].action, hk::HotkeyAction{hk::ReloadGame{}});
    EXPECT_EQ(bindings[1].action, hk::HotkeyAction{hk::EquipComplect{.name = "first"}});
}

// The action must be accepted before the chord counts as taken. Here the first F2 has an unknown
// target and is dropped, so the second F2 still gets the chord.
TEST(HotkeyBindings, a_dropped_binding_does_not_claim_its_chord)
{
    auto bindings = bindings_of(R"({"bindings": [
        {"key": "F2", "action": {"kind": "toggleAuto", "target": "island"}},
        {"key": "F2", "action": {"kind": "reloadGame"}}
    ]})");
    ASSERT_EQ(bindings.size(), 1U);
    EXPECT_EQ(bindings[0].action, hk::HotkeyAction{hk::ReloadGame{}});
}

// Shift+KeyA is a letter with Shift alone and Ctrl+KeyC is reserved, so valid actions do not save
// them.
TEST(HotkeyBindings, refused_chords_drop_every_binding_that_uses_them)
{
    auto bindings = bindings_of(R"({"bindings": [
        {"key": "Shift+KeyA", "action": {"kind": "reloadGame"}},
        {"key": "Shift+KeyA", "action": {"kind": "reloadGame"}},
        {"key": "Ctrl+KeyC", "action": {"kind": "reloadGame"}}
    ]})");
    EXPECT_TRUE(bindings.empty());
}

// The action stays JSON text so that a row can hold an object, an array or a bare string.
struct ActionCase
{
    const char* action;
    std::optional<hk::HotkeyAction> read; // none: the binding is dropped
};

TEST(HotkeyBindings, actions_are_read_checked_and_brought_into_bounds)
{
    using A = hk::HotkeyAction;
    // Count 0 is raised to 1 and 250 lowered to 99, but 300 drops the binding, as do negative and
    // fractional counts. A blank setId is refused though " a " keeps its spaces; a complect name
    // is trimmed, no-break spaces included. An object may carry extra fields, whereas the array
    // form must have exactly the fields of its kind.
    const std::vector<ActionCase> cases = {
        {R"({"kind": "useItem", "item": "Зелье", "count": 3})", A{hk::UseItem{.item = "Зелье", .count = 3}}},
        {R"({"kind": "useItem", "item": " x ", "count": 0})", A{hk::UseItem{.item = " x ", .count = 1}}},
        {R"({"kind": "useItem", "item": "x", "count": 99})", A{hk::UseItem{.item = "x", .count = 99}}},
        {R"({"kind": "useItem", "item": "x", "count": 250})", A{hk::UseItem{.item = "x", .count = 99}}},
        {R"({"kind": "useItem", "item": "x", "count": 300})", std::nullopt},
        {R"({"kind": "useItem", "item": "x", "count": -1})", std::nullopt},
        {R"({"kind": "useItem", "item": "x", "count": 2.5})", std::nullopt},
        {R"({"kind": "useItem", "item": "x"})", std::nullopt},
        {R"({"kind": "useItem", "item": null, "count": 1})", std::nullopt},
        {R"({"kind": "useSet", "setId": "  "})", std::nullopt},
        {R"({"kind": "useSet", "setId": ""})", std::nullopt},
        {R"({"kind": "useSet", "setId": " a "})", A{hk::UseSet{.set_id = " a "}}},
        {R"({"kind": "equipComplect", "name": "  Лук\u00a0"})", A{hk::EquipComplect{.name = "Лук"}}},
        {R"({"kind": "equipComplect", "name": " \u00a0 "})", std::nullopt},
        {R"({"kind": "useAbility", "ability": "darkCurse"})", A{hk::UseAbility{.ability = hk::AbilityKind::DarkCurse}}},
        {R"({"kind": "useAbility", "ability": "DarkCurse"})", std::nullopt},
        {R"({"kind": "useAbility", "ability": 2})", std::nullopt},
        {R"({"kind": "toggleAuto", "target": "doctorTurbo"})",
         A{hk::ToggleAuto{.target = hk::AutoTarget::DoctorTurbo}}},
        {R"({"kind": "toggleAuto", "target": "island"})", std::nullopt},
        {R"({"kind": "toggleAuto", "target": "Fishing"})", std::nullopt},
        {R"({"kind": "reloadGame", "extra": 1})", A{hk::ReloadGame{}}},
        {R"({"kind": "ReloadGame"})", std::nullopt},
        {R"({"kind": 5})", std::nullopt},
        {R"({"item": "x", "count": 1})", std::nullopt},
        {R"(["useItem", "x", 4])", A{hk::UseItem{.item = "x", .count = 4}}},
        {R"(["useItem", "x"])", std::nullopt},
        {R"(["reloadGame", 1])", std::nullopt},
        {R"("reloadGame")", std::nullopt},
    };
    for (const auto& c : cases)
    {
        // F1 is an acceptable chord, so the action alone decides the outcome. json::array keeps
        // the single binding inside an array, and the inner braces become objects because their
        // elements are pairs led by a string.
        auto section = json{{"bindings", json::array({json{{"key", "F1"}, {"action", json::parse(c.action)}}})}};
        auto bindings = hk::parse_hotkey_bindings(&section);
        if (c.read)
        {
            ASSERT_EQ(bindings.size(), 1U) << c.action;
            EXPECT_EQ(bindings[0].action, *c.read) << c.action;
        }
        else
        {
            EXPECT_TRUE(bindings.empty()) << c.action;
        }
    }
}

// F4's array is too short and F6's too long, and both are dropped. An unknown field in an object,
// such as "note", does no harm, but a missing or non-text key does.
TEST(HotkeyBindings, reads_the_array_form_of_exactly_a_key_and_an_action)
{
    auto bindings = bindings_of(R"({"bindings": [
        ["F3", {"kind": "reloadGame"}],
        ["F4"],
        ["F6", {"kind": "reloadGame"}, 1],
        {"key": "F7"},
        {"action": {"kind": "reloadGame"}},
        {"key": 7, "action": {"kind": "reloadGame"}},
        "F8",
        {"key": "F9", "action": {"kind": "reloadGame"}, "note": "kept"}
    ]})");
    EXPECT_EQ(keys_of(bindings), (std::vector<std::string>{"F3", "F9"}));
}

} // namespace

} // namespace hotkeys_test
