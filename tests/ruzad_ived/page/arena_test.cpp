/*
 * Tests how an arena page is read and how an offer is chosen from it. parse_arena_page takes the
 * arpar array, which is required, and adds vcode buttons, an accept code and entries where they
 * can be read. match_arena_offer then weighs that page, the caller's limits and the current time,
 * and returns the first entry that passes. Throughout, figures that do not fit must become 0 or
 * the nearest limit, never wrap around into a plausible value.
 */
#include "ruzad_ived/page/arena.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "printers.hpp"
#include "support/fixtures.hpp"

namespace arena_test
{

namespace
{

namespace page = ruzad_ived::page;
using nlohmann::json;
using page::ArenaAcceptLimits;
using page::ArenaEntry;
using page::ArenaPage;
using Variant = page::button::PageButtonKind::Variant;

// Every other field 0 or empty.
ArenaEntry entry_with_id(std::uint64_t id)
{
    ArenaEntry entry;
    entry.id = id;
    return entry;
}

// Pages arrive in windows-1251.
ArenaPage parse(std::string_view text)
{
    auto arena = page::parse_arena_page(common::cp1251::encode(text));
    // EXPECT is used because ASSERT returns without a value and so needs a void function. A failed
    // read is recorded, and the test goes on with an empty page.
    EXPECT_TRUE(arena.has_value()) << text << ": " << (arena ? "" : arena.error().text());
    return arena ? *arena : ArenaPage{};
}

TEST(ParseArenaPage, reads_a_stored_arena_page)
{
    const auto read = page::parse_arena_page(test_support::load_fixture("page/arena.html"));
    ASSERT_TRUE(read.has_value()) << read.error().text();
    const ArenaPage& arena = *read;
    EXPECT_EQ(arena.level, 12u);
    EXPECT_EQ(arena.group_id, 7u);
    EXPECT_EQ(arena.state, 3);
    EXPECT_EQ(arena.committed, 0u);
    EXPECT_EQ(arena.pending_text, std::nullopt);
    EXPECT_EQ(arena.tag, "клан");
    EXPECT_EQ(arena.value18, 44u);
    EXPECT_EQ(arena.bonus, "15");
    EXPECT_EQ(arena.text22, "Турнир");
    EXPECT_EQ(arena.accept_vcode, "acc9");
    const std::vector<page::button::PageButton> buttons = {
        {.label = "Ваш персонаж",
         .vcode = "vi",
         .link = "main.php?get_id=56&act=10&go=inf&vcode=vi",
         .kind = Variant::Inf},
        {.label = "Подняться", .vcode = "vu", .link = "main.php?get_id=56&act=10&go=up&vcode=vu", .kind = Variant::Up},
    };
    EXPECT_EQ(arena.buttons, buttons);
    ASSERT_EQ(arena.entries.size(), 2u);
    EXPECT_EQ(
        arena.entries[0],
        (ArenaEntry{
            .restriction = "n",
            .id = 51,
            .starts_in = 120,
            .group_id = 0,
            .level_min = 10,
            .level_max = 14,
            .joined = 3,
            .capacity = 6,
            .joined_extra = 2,
            .kind = 2}));
    // The second stored entry has nothing but its id, so its missing fields must read as 0 or
    // empty and not make the entry fail.
    EXPECT_EQ(arena.entries[1], entry_with_id(52));
    EXPECT_EQ(arena.vitals, (page::vitals::PageVitals{120, 150, 30, 40, 600, 0}));
}

TEST(ParseArenaPage, fails_only_on_arpar)
{
    struct Case
    {
        std::string page;
        std::string error;
    };

    // The value right after the first assignment decides. An array in a later statement or nested
    // in an object is not taken instead, even though [0, 2] would be valid there.
    const std::vector<Case> cases = {
        {"var vcode = [\"a\"];", "required marker `arpar` is absent"},
        {"var arpar = 5;", "unexpected shape: arpar"},
        {"var arpar = 5; var x = [0, 2];", "unexpected shape: arpar"},
        {"var arpar = {\"a\": [0, 2]};", "unexpected shape: arpar"},
    };
    for (const auto& c : cases)
    {
        const auto arena = page::parse_arena_page(c.page);
        ASSERT_FALSE(arena.has_value()) << c.page;
        EXPECT_EQ(arena.error().text(), c.error) << c.page;
    }
    // An assignment without '=' is no assignment: the next one is read.
    EXPECT_EQ(parse("var arpar; var arpar = [0, 2];").level, 2u);

    // The value is an array here, but the missing comma breaks it, so the error names the JSON and
    // not the shape.
    const auto malformed = page::parse_arena_page("var arpar = [1 2];");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_TRUE(malformed.error().text().starts_with("malformed JSON: var arpar: ")) << malformed.error().text();
}

TEST(ParseArenaPage, reads_numbers_only_from_non_negative_integers)
{
    // Counted from 0, the level is in slot 1, the group in 2, the state in 8 and the committed
    // figure in 10. The array ends there, so later fields fall back to empty text or nullopt.
    const ArenaPage plain = parse("var arpar = [0,12,7,0,0,0,0,0,3,0,0];");
    EXPECT_EQ(plain.level, 12u);
    EXPECT_EQ(plain.group_id, 7u);
    EXPECT_EQ(plain.state, 3);
    EXPECT_EQ(plain.committed, 0u);
    EXPECT_EQ(plain.tag, "");
    EXPECT_EQ(plain.bonus, "");
    EXPECT_EQ(plain.pending_text, std::nullopt);
    EXPECT_EQ(plain.text22, std::nullopt);
    EXPECT_TRUE(plain.buttons.empty());
    EXPECT_EQ(plain.vitals, std::nullopt);

    // Negative, fractional and quoted numbers all read as 0. So does 1e3, a whole number by value,
    // because the JSON parser stores exponent notation as floating point.
    const ArenaPage odd = parse("var arpar = [0,-4,2.5,0,0,0,0,0,\"3\",0,1e3];");
    EXPECT_EQ(odd.level, 0u);
    EXPECT_EQ(odd.group_id, 0u);
    EXPECT_EQ(odd.state, 0);
    EXPECT_EQ(odd.committed, 0u);

    // A level or state too large for its field reads as 0, never as its low
    // bits (259 would read as the open state 3, 4294967308 as level 12) and
    // never as the largest value.
    const ArenaPage big = parse("var arpar = [0,4294967308,18446744073709551615,0,0,0,0,0,259];");
    EXPECT_EQ(big.level, 0u);
    // The group id is a 64-bit field, so the same kind of large number fits here and is kept.
    EXPECT_EQ(big.group_id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(big.state, 0);
    // The largest values that still fit their 32-bit and 8-bit fields must pass unchanged, which
    // pins the limit from the other side.
    const ArenaPage edge = parse("var arpar = [0,4294967295,0,0,0,0,0,0,255];");
    EXPECT_EQ(edge.level, 4294967295u);
    EXPECT_EQ(edge.state, 255);

    // The pending text is in slot 12 and the bonus in slot 21. The number 5 yields no tag, and the
    // empty last text reads as nullopt.
    const ArenaPage texts = parse("var arpar = [0,0,0,0,0,0,0,0,0,0,0,0,\"ждём\",0,0,0,0,5,0,0,0,\"b7\",\"\"];");
    EXPECT_EQ(texts.pending_text, "ждём");
    EXPECT_EQ(texts.tag, "");
    EXPECT_EQ(texts.bonus, "b7");
    EXPECT_EQ(texts.text22, std::nullopt);
    // Unlike the tag, the bonus also accepts a number and keeps it as written.
    EXPECT_EQ(parse("var arpar = [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1.5];").bonus, "1.5");
}

TEST(ParseArenaPage, reads_the_vcode_buttons_and_the_accept_code)
{
    const std::string arpar = "var arpar = [];";
    // A blank code drops its button without shifting the rest: "c" is third, so it stays the up
    // button although only two remain. The array is too short to hold an accept code.
    const ArenaPage two = parse(arpar + "var vcode = [\"a\", \"\", \"c\"];");
    ASSERT_EQ(two.buttons.size(), 2u);
    EXPECT_EQ(two.buttons[0].label, "Ваш персонаж");
    EXPECT_EQ(two.buttons[0].vcode, "a");
    EXPECT_EQ(two.buttons[1].label, "Подняться");
    EXPECT_EQ(two.buttons[1].link, "main.php?get_id=56&act=10&go=up&vcode=c");
    EXPECT_EQ(two.accept_vcode, std::nullopt);

    // An empty accept code counts as none, and the number 1 in the fourth place gives no button.
    const ArenaPage all = parse(arpar + "var vcode = [\"a\", \"b\", \"c\", 1, \"\"];");
    ASSERT_EQ(all.buttons.size(), 3u);
    EXPECT_EQ(all.buttons[1].kind, page::button::PageButtonKind(Variant::Inv));
    EXPECT_EQ(all.buttons[1].label, "Инвентарь");
    EXPECT_EQ(all.accept_vcode, std::nullopt);

    // An unfinished array, bare words and an object are all tolerated. vcode is optional, so a bad
    // one costs the buttons and the accept code but not the page.
    for (const std::string vcode : {"var vcode = [\"a\", ", "var vcode = [a, b];", "var vcode = {\"4\": \"x\"};"})
    {
        const ArenaPage broken = parse(arpar + vcode);
        EXPECT_TRUE(broken.buttons.empty()) << vcode;
        EXPECT_EQ(broken.accept_vcode, std::nullopt) << vcode;
    }
}

TEST(ReadArenaEntry, needs_a_positive_id)
{
    // An id must be a JSON integer above 0. Text "5" and 5.0 are refused, while [5] shows that
    // every later slot may be missing.
    EXPECT_EQ(page::read_arena_entry(json::parse("[0, 1, 2]")), std::nullopt);
    EXPECT_EQ(page::read_arena_entry(json::parse("[-5]")), std::nullopt);
    EXPECT_EQ(page::read_arena_entry(json::parse("[\"5\"]")), std::nullopt);
    EXPECT_EQ(page::read_arena_entry(json::parse("[5.0]")), std::nullopt);
    EXPECT_EQ(page::read_arena_entry(json::parse("[]")), std::nullopt);
    EXPECT_EQ(page::read_arena_entry(json::parse("7")), std::nullopt);
    EXPECT_EQ(page::read_arena_entry(json::parse("[5]")), entry_with_id(5));
    const auto big = page::read_arena_entry(json::parse("[5, 300, 0, 0, 0, 0, 4294967296, 4294967308, 0, 9]"));
    ASSERT_TRUE(big.has_value());
    // A kind too large for its 8-bit field is held at 255, unlike the levels below, which drop to
    // 0.
    EXPECT_EQ(big->kind, 255);
    // Levels out of range read as 0, not as their low bits (12) nor the
    // largest value.
    EXPECT_EQ(big->level_min, 0u);
    EXPECT_EQ(big->level_max, 0u);
    EXPECT_EQ(big->restriction, "");
}

// The offer and the page built here suit each other, so an unchanged pair matches and each test
// can alter one thing and see its effect.
class MatchArenaOffer : public ::testing::Test
{
protected:
    static constexpr std::uint64_t NOW = 1'700'000'000;

    // Accepts levels 5 to 7, has room for three more in four places, and counts two fighters, one
    // joined and one extra. It starts 100 seconds after the page was read.
    static ArenaEntry offer(std::uint64_t id)
    {
        return ArenaEntry{
            .restriction = "",
            .id = id,
            .starts_in = 100,
            .group_id = 0,
            .level_min = 5,
            .level_max = 7,
            .joined = 1,
            .capacity = 4,
            .joined_extra = 1,
            .kind = 0};
    }

    static ArenaPage open_page(std::vector<ArenaEntry> entries)
    {
        ArenaPage arena;
        arena.state = 3;
        arena.level = 6;
        arena.group_id = 9;
        arena.tag = "клан";
        arena.accept_vcode = "acc";
        arena.entries = std::move(entries);
        return arena;
    }

    // Returns just the id, which tells entries apart in the assertions. By default the page was
    // read at the moment of matching, so no waiting time is taken off.
    static std::optional<std::uint64_t> matched(const ArenaPage& arena, ArenaAcceptLimits limits = {.read_at = NOW})
    {
        const auto entry = page::match_arena_offer(limits, arena, NOW);
        return entry ? std::optional(entry->id) : std::nullopt;
    }
};

TEST_F(MatchArenaOffer, needs_a_page_open_for_offers)
{
    // Shows that the base page matches, without which the refusals below would prove nothing. Each
    // of them changes one condition: the state, the committed figure, the pending text, the accept
    // code or the list of entries.
    EXPECT_EQ(matched(open_page({offer(1)})), 1u);
    ArenaPage closed = open_page({offer(1)});
    closed.state = 2;
    EXPECT_EQ(matched(closed), std::nullopt);
    ArenaPage committed = open_page({offer(1)});
    committed.committed = 44;
    EXPECT_EQ(matched(committed), std::nullopt);
    ArenaPage pending = open_page({offer(1)});
    pending.pending_text = "ждём";
    EXPECT_EQ(matched(pending), std::nullopt);
    ArenaPage no_code = open_page({offer(1)});
    no_code.accept_vcode.reset();
    EXPECT_EQ(matched(no_code), std::nullopt);
    EXPECT_EQ(matched(open_page({})), std::nullopt);
}

TEST_F(MatchArenaOffer, takes_the_first_offer_that_passes_every_test)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ArenaEntry&);
        std::uint32_t page_level;
        bool matches;
    };

    // Both level bounds are inclusive. Group 9 and the tag are those of the page, so they pass, as
    // does a restriction of "n"; "N" is compared as a tag and fails.
    const std::vector<Case> cases = {
        {"full", [](ArenaEntry& e) { e.joined = e.capacity; }, 6, false},
        {"range low bound", [](ArenaEntry&) {}, 5, true},
        {"range high bound", [](ArenaEntry&) {}, 7, true},
        {"below range", [](ArenaEntry&) {}, 4, false},
        {"above range", [](ArenaEntry&) {}, 8, false},
        {"own group", [](ArenaEntry& e) { e.group_id = 9; }, 6, true},
        {"other group", [](ArenaEntry& e) { e.group_id = 8; }, 6, false},
        {"restriction n", [](ArenaEntry& e) { e.restriction = "n"; }, 6, true},
        {"restriction N", [](ArenaEntry& e) { e.restriction = "N"; }, 6, false},
        {"own tag", [](ArenaEntry& e) { e.restriction = "клан"; }, 6, true},
        {"other tag", [](ArenaEntry& e) { e.restriction = "другой"; }, 6, false},
    };
    for (const auto& c : cases)
    {
        ArenaEntry entry = offer(1);
        c.change(entry);
        ArenaPage arena = open_page({entry, offer(2)});
        arena.level = c.page_level;
        // Entry 2 is left unchanged, so it is the expected answer whenever entry 1 is refused at a
        // level from 5 to 7. That shows the search goes on after a refusal. At levels 4 and 8
        // neither entry fits.
        const bool second_fits = c.page_level >= 5 && c.page_level <= 7;
        EXPECT_EQ(
            matched(arena),
            c.matches ? std::optional<std::uint64_t>(1)
                      : (second_fits ? std::optional<std::uint64_t>(2) : std::nullopt))
            << c.what;
    }
}

TEST_F(MatchArenaOffer, weighs_seconds_left_and_fighters)
{
    ArenaEntry soon = offer(1);
    soon.starts_in = 29;
    ArenaEntry later = offer(2);
    later.starts_in = 30;
    const ArenaPage arena = open_page({soon, later});
    // The limit is inclusive: 29 seconds fail and 30 pass. Read 10 seconds earlier, the same page
    // leaves 19 and 20, so nothing matches.
    EXPECT_EQ(matched(arena, {.read_at = NOW, .min_seconds_left = 30}), 2u);
    EXPECT_EQ(matched(arena, {.read_at = NOW - 10, .min_seconds_left = 30}), std::nullopt);

    ArenaEntry passed = offer(3);
    passed.starts_in = 0;
    const ArenaPage gone = open_page({passed});
    // Time left is starts_in minus the age of the page, here 0 - 50. It may go below zero, and a
    // limit of -50 then still admits an offer whose start has passed.
    EXPECT_EQ(page::arena_seconds_left(passed, NOW - 50, NOW), -50);
    EXPECT_EQ(matched(gone, {.read_at = NOW - 50, .min_seconds_left = 0}), std::nullopt);
    EXPECT_EQ(matched(gone, {.read_at = NOW - 50, .min_seconds_left = -50}), 3u);

    // One joined plus one extra makes two, and the minimum of 2 is met exactly.
    EXPECT_EQ(page::arena_fighters(offer(1)), 2u);
    EXPECT_EQ(matched(open_page({offer(1)}), {.read_at = NOW, .min_fighters = 2}), 1u);
    EXPECT_EQ(matched(open_page({offer(1)}), {.read_at = NOW, .min_fighters = 3}), std::nullopt);
}

TEST_F(MatchArenaOffer, saturates_its_figures)
{
    ArenaEntry crowded = offer(1);
    crowded.joined = 4000000000u;
    crowded.capacity = 4294967295u;
    crowded.joined_extra = 4000000000u;
    // The sum is 8000000000, which wrapped to 32 bits would be 3705032704 and miss the minimum
    // below. Capacity is set above joined so that the entry does not count as full.
    EXPECT_EQ(page::arena_fighters(crowded), 4294967295u);
    EXPECT_EQ(matched(open_page({crowded}), {.read_at = NOW, .min_fighters = 4294967295u}), 1u);

    ArenaEntry far = offer(2);
    far.starts_in = std::numeric_limits<std::uint64_t>::max();
    // An unsigned start beyond the signed range is held at the largest signed value; a plain
    // conversion would turn it into -1 and make the offer look overdue.
    EXPECT_EQ(page::arena_seconds_left(far, NOW, NOW), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(
        page::arena_seconds_left(offer(3), 0, std::numeric_limits<std::uint64_t>::max()),
        std::numeric_limits<std::int64_t>::min());
}

} // namespace

} // namespace arena_test
