/*
 * Checks searches for many literals at once against slow, plain searches written here.
 * `plain_first` is the reference for a single set, over random texts, recurring marks and varied
 * ends of text; `plain_find` adds the case rule and serves the joined sets. `joined_differs`
 * builds the sets of several members, scans once through the join and compares each member's part
 * with its own scan and with the plain search. Random tests use fixed seeds, so a failing round
 * comes back on the next run.
 */
#include "common/literal_set.hpp"

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace literal_set_test
{

constexpr std::size_t NPOS = common::LiteralSet::NPOS;

// The plain answer: each literal searched for on its own.
std::vector<std::size_t> plain_first(
    const std::vector<std::string>& literals,
    std::string_view text,
    std::size_t from,
    std::size_t to,
    std::size_t lowest,
    std::vector<std::size_t> first)
{
    // Literals below `lowest` keep the places they came in with.
    for (std::size_t i = lowest; i < literals.size(); ++i)
    {
        if (literals[i].empty())
        {
            continue;
        }
        // Only the start of a match has to lie before `to`; the match may run past it. With `to`
        // at 3, `abc` at 2 still counts. The bound by the text's size also drops the result of a
        // failed search, and a place is replaced only by a lower one.
        const std::size_t at = text.find(literals[i], from);
        if (at < std::min(to, text.size()) && at < first[i])
        {
            first[i] = at;
        }
    }
    return first;
}

// Texts over a four-letter alphabet, so that literals overlap, share heads,
// repeat and stand at the very end.
std::string random_text(std::mt19937& random, std::size_t size)
{
    std::string text(size, 'a');
    for (char& c : text)
    {
        // Picks one of the four characters by index; a modulus of 5 would also pick the
        // terminating NUL.
        c = "ab<\xe0"[random() % 4];
    }
    return text;
}

TEST(LiteralSet, answers_what_a_search_per_literal_answers)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<std::string> literals;
        const std::size_t count = 1 + random() % 12;
        for (std::size_t i = 0; i < count; ++i)
        {
            // Lengths run from 0 to 10, so empty literals turn up, and short ones often repeat
            // within a set.
            literals.push_back(random_text(random, random() % 11));
        }
        const common::LiteralSet set(literals);
        const std::string text = random_text(random, random() % 200);
        EXPECT_EQ(set.find_first(text), plain_first(literals, text, 0, NPOS, 0, std::vector(count, NPOS)))
            << "round " << round;

        // An empty text is handled apart because a remainder by zero is undefined. `to` may fall
        // past the end of the text, or equal `from`, which leaves an empty window.
        const std::size_t from = text.empty() ? 0 : random() % text.size();
        const std::size_t to = from + random() % 40;
        const std::size_t lowest = random() % count;
        std::vector<std::size_t> first(count, NPOS);
        for (std::size_t& f : first)
        {
            // The starting places may lie before the window, inside it or past the end of the
            // text, which has at most 199 bytes. They must survive unless the window holds a lower
            // one.
            f = random() % 2 == 0 ? NPOS : random() % 220;
        }
        // Worked out before the call below, which changes `first` in place.
        const std::vector<std::size_t> expected = plain_first(literals, text, from, to, lowest, first);
        set.lower_first(text, from, to, lowest, first);
        EXPECT_EQ(first, expected) << "round " << round << " from " << from << " to " << to;
    }
}

// Literals marked as recurring are left out of the search once found; the
// places must come out as without the mark. Texts are long enough for the
// matcher, the marks fall on repeated, overlapping and absent literals, and
// more literals are marked than the search drops.
TEST(LiteralSet, recurring_literals_keep_every_first_place)
{
    std::mt19937 random(23);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<std::string> literals;
        common::LiteralSet::Options options;
        const std::size_t count = 1 + random() % 12;
        for (std::size_t i = 0; i < count; ++i)
        {
            literals.push_back(random_text(random, random() % 9));
            if (random() % 2 == 0)
            {
                // A mark names the literal by its text, not by its index, so with repeated
                // literals one mark can match several entries.
                options.recurring.push_back(literals.back());
            }
        }
        const common::LiteralSet set(literals, options);
        const std::string text = random_text(random, 520 + random() % 2500);
        EXPECT_EQ(set.find_first(text), plain_first(literals, text, 0, NPOS, 0, std::vector(count, NPOS)))
            << "round " << round;

        const std::size_t from = random() % text.size();
        const std::size_t to = from + 520 + random() % 2000;
        const std::size_t lowest = random() % count;
        std::vector<std::size_t> first(count, NPOS);
        for (std::size_t& f : first)
        {
            // Up to 19 past the text's size, so some starting places lie beyond any real match.
            f = random() % 2 == 0 ? NPOS : random() % (text.size() + 20);
        }
        const std::vector<std::size_t> expected = plain_first(literals, text, from, to, lowest, first);
        set.lower_first(text, from, to, lowest, first);
        EXPECT_EQ(first, expected) << "round " << round << " from " << from << " to " << to;
    }
}

// A page's rows: each recurring literal in every row, the others once, late.
TEST(LiteralSet, recurring_literals_in_every_row)
{
    std::string page = "<html>";
    for (int row = 0; row < 400; ++row)
    {
        page += "<tr><td><img src=\"//img.host/i.gif\"><script>top.frames['ch_list'].x=1;</script></td></tr>\n";
    }
    const std::size_t late = page.size();
    page += "clear.php</html>";
    const std::vector<std::string> literals = {"//img.host", "top.frames", "ch_list", "clear.php", "absent", "ch_"};
    const common::LiteralSet set(literals, {.recurring = {"//img.host", "top.frames", "ch_list", "absent", "ch_"}});
    // `<html>` takes 6 bytes and the row's markup before the image address 18, which gives 24. The
    // script's `top.frames` follows at 50 and `ch_list` at 62, where `ch_` starts too. `absent` is
    // marked as recurring yet never occurs, so its place stays NPOS.
    EXPECT_EQ(set.find_first(page), (std::vector<std::size_t>{24, 50, 62, late, NPOS, 62}));
    EXPECT_EQ(set.find_first(page), plain_first(literals, page, 0, NPOS, 0, std::vector(literals.size(), NPOS)));
}

// The matcher can miss a place in the last bytes of a longer text, by the
// text's alignment: every alignment and every distance from the end gives
// what a search per literal gives.
TEST(LiteralSet, a_place_near_the_end_of_a_long_text_is_found_at_any_alignment)
{
    struct Case
    {
        const char* name;
        std::size_t before;
        bool caseless;
    };

    // `ab1X` shares its head with `abc` but never occurs, and `bc` lies inside `abc`, so two
    // literals end on the same byte.
    const std::vector<std::string> literals{"ab1X", "abc", "bc"};
    for (const Case& c : {Case{"either case, past 64 bytes", 76, true}, Case{"exact case, past the walk", 600, false}})
    {
        SCOPED_TRACE(c.name);
        const common::LiteralSet set(literals, common::LiteralSet::Options{.caseless = c.caseless});
        const common::LiteralSet every(literals, common::LiteralSet::Options{.caseless = c.caseless, .every = true});
        for (std::size_t after = 0; after <= 40; ++after)
        {
            const std::string text = std::string(c.before, 'x') + "abc" + std::string(after, 'x');
            const auto expected = plain_first(literals, text, 0, text.size(), 0, std::vector(literals.size(), NPOS));
            // The view starts `offset` bytes into the buffer. 64 offsets in a row cover each
            // alignment modulo 64, wherever the buffer itself was allocated.
            for (std::size_t offset = 0; offset < 64; ++offset)
            {
                std::string buffer(offset, '-');
                buffer += text;
                const std::string_view placed = std::string_view(buffer).substr(offset);
                ASSERT_EQ(set.find_first(placed), expected) << after << " bytes after, at offset " << offset;
                std::vector<std::pair<std::size_t, std::size_t>> places;
                every.for_each_place(placed, [&](std::size_t index, std::size_t start) {
                    // The start goes first in the pair, so the sort below orders by place.
                    places.emplace_back(start, index);
                });
                std::ranges::sort(places);
                const std::vector<std::pair<std::size_t, std::size_t>> every_expected{{c.before, 1}, {c.before + 1, 2}};
                ASSERT_EQ(places, every_expected) << after << " bytes after, at offset " << offset;
            }
        }
    }
}

TEST(LiteralSet, duplicates_bytes_above_ascii_and_nothing_to_find)
{
    // The third literal repeats the first and gets the same place, and the empty one counts in
    // `size` but is never found. The explicit length of 3 keeps the NUL inside the last literal.
    const common::LiteralSet set({"\xcc\xe5\xf7", "", "\xcc\xe5\xf7", std::string("a\0b", 3)});
    EXPECT_EQ(set.size(), 4U);
    EXPECT_EQ(set.longest(), 3U);
    EXPECT_EQ(set.find_first(std::string("x\xcc\xe5\xf7 a\0b", 8)), (std::vector<std::size_t>{1, NPOS, 1, 5}));
    EXPECT_EQ(set.find_first(""), (std::vector<std::size_t>{NPOS, NPOS, NPOS, NPOS}));

    const common::LiteralSet empty({"", ""});
    EXPECT_EQ(empty.find_first("anything"), (std::vector<std::size_t>{NPOS, NPOS}));
    // With no literals the answer has no entries, unlike the set of two empty literals above,
    // which answers NPOS for both.
    const common::LiteralSet none({});
    EXPECT_TRUE(none.find_first("anything").empty());
}

TEST(LiteralSet, every_place_in_either_case)
{
    const common::LiteralSet set({"<input", "put"}, {.caseless = true, .every = true});
    const std::string text = "<INPUT a><Input><inpu <input>putput";
    std::vector<std::pair<std::size_t, std::size_t>> places;
    set.for_each_place(text, [&](std::size_t index, std::size_t start) { places.emplace_back(index, start); });
    // Places that end together come in no set order.
    std::ranges::sort(places, {}, [](const auto& place) { return place.second; });
    // Each `<input` brings a `put` three bytes on: 0 and 3, 9 and 12, 22 and 25. The cut-off
    // `<inpu` at 16 gives nothing, and the closing `putput` adds 29 and 32. All starts differ, so
    // sorting by start fixes the whole order.
    const std::vector<std::pair<std::size_t, std::size_t>> expected =
        {{0, 0}, {1, 3}, {0, 9}, {1, 12}, {0, 22}, {1, 25}, {1, 29}, {1, 32}};
    EXPECT_EQ(places, expected);
    // The first places honour the case rule too.
    EXPECT_EQ(set.find_first("xx<iNpUt"), (std::vector<std::size_t>{2, 5}));
}

TEST(LiteralSet, threads_search_with_one_set_at_once)
{
    const common::LiteralSet set({"<input", "href=\"/", "</body>"});
    std::string page;
    // 2000 cells of 13 bytes put 26000 bytes before the first match, so each scan has some length
    // and the threads are likely to overlap.
    for (int i = 0; i < 2000; ++i)
    {
        page += "<td>cell</td>";
    }
    page += "<a href=\"/x\"><input></body>";
    const std::vector<std::size_t> expected = {page.find("<input"), page.find("href=\"/"), page.find("</body>")};
    // Sized before the threads start: each thread writes to its own element, and the vector does
    // not grow while they hold references into it.
    std::vector<std::vector<std::size_t>> found(4);
    std::vector<std::thread> threads;
    for (auto& answer : found)
    {
        // `answer` is itself a reference, so the capture binds to the vector's element and stays
        // valid after the loop moves on.
        threads.emplace_back([&set, &page, &answer] {
            for (int i = 0; i < 50; ++i)
            {
                answer = set.find_first(page);
            }
        });
    }
    for (auto& thread : threads)
    {
        // The answers are read only after all threads are joined; an earlier read would race with
        // the writes.
        thread.join();
    }
    for (const auto& answer : found)
    {
        EXPECT_EQ(answer, expected);
    }
}

// The plain answer for one literal under its case rule.
std::size_t plain_find(std::string_view text, std::string_view literal, bool caseless)
{
    if (literal.empty())
    {
        return NPOS;
    }
    // Folds ASCII letters only, so a byte such as `\xe0` matches nothing but itself, even in a
    // caseless search.
    const auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The sum on the left avoids a subtraction that would wrap around when the literal is longer
    // than the text.
    for (std::size_t at = 0; at + literal.size() <= text.size(); ++at)
    {
        if (std::ranges::equal(text.substr(at, literal.size()), literal, [&](char a, char b) {
                return caseless ? fold(a) == fold(b) : a == b;
            }))
        {
            return at;
        }
    }
    return NPOS;
}

// Keeps the literals and options beside the set built from them, because the plain search needs
// both again.
struct Member
{
    std::vector<std::string> literals;
    common::LiteralSet::Options options;
};

// Empty when every member reads from the joined scan of `text` what its own
// scan and a plain search per literal give; else what differs.
std::string joined_differs(const std::vector<Member>& members, std::string_view text)
{
    std::vector<common::LiteralSet> sets;
    for (const Member& member : members)
    {
        sets.emplace_back(member.literals, member.options);
    }
    // Addresses are taken only once all sets are built, since growth of the vector would move
    // them. `sets` is declared before `joined` and so outlives it.
    std::vector<const common::LiteralSet*> pointers;
    for (const auto& set : sets)
    {
        pointers.push_back(&set);
    }
    const common::JoinedLiteralSet joined(pointers);
    if (joined.members() != members.size())
    {
        return "member count";
    }
    const common::JoinedLiteralSet::Found found = joined.find_first(text);
    for (std::size_t m = 0; m < members.size(); ++m)
    {
        const std::span<const std::size_t> part = found.of(m);
        // The member's own scan is compared first, which tells a difference made by joining from
        // one that the single set has as well.
        const std::vector<std::size_t> own = sets[m].find_first(text);
        if (!std::ranges::equal(part, own))
        {
            return "member " + std::to_string(m) + " differs from its own scan";
        }
        for (std::size_t i = 0; i < own.size(); ++i)
        {
            if (own[i] != plain_find(text, members[m].literals[i], members[m].options.caseless))
            {
                return "member " + std::to_string(m) + " literal " + std::to_string(i) + " differs from a search";
            }
        }
    }
    // A string instead of a bool lets the tests compare with the empty text and print what
    // differs.
    return {};
}

TEST(JoinedLiteralSet, each_member_reads_what_its_own_scan_gives)
{
    constexpr common::LiteralSet::Options CASELESS{.caseless = true};
    // Overlapping literals, one literal in two members under either case
    // rule, a member of one byte, a member of nothing to find, an empty
    // member and one built for every place.
    const std::vector<Member> members = {
        {{"abc", "bc", "c<d", "<input"}, {}},
        {{"ABC", "<INPUT", "xyz"}, CASELESS},
        {{"abc", "", "abcabc"}, {}},
        {{"<"}, {}},
        {{"never here"}, {}},
        {{}, {}},
        {{"Bc", "z"}, {.caseless = true, .every = true}},
    };
    const std::string filler(600, '.');
    // The texts led by 509 to 512 dots are 512, 513, 514 and 513 bytes long, each with its match
    // at the very end. The last text is split so that the letters after `\xe0` are not read as hex
    // digits.
    const std::vector<std::string> texts = {
        "",
        "abc",
        "ABC",
        "xabcabcx",
        "aBc<INPUT>",
        "c<d<input abc",
        "nothing of the kind",
        "<",
        "abc" + filler + "<Input",
        filler + "abcabc",
        std::string(509, '.') + "abc",
        std::string(510, '.') + "xYz",
        std::string(511, '.') + "c<d",
        std::string(512, '.') + "<",
        "\xe0\xe0"
        "ABC\xe0"
        "bc",
    };
    for (const std::string& text : texts)
    {
        EXPECT_EQ(joined_differs(members, text), "") << text.substr(0, 80) << " (" << text.size() << " bytes)";
    }
}

TEST(JoinedLiteralSet, answers_what_each_members_scan_answers_on_random_texts)
{
    std::mt19937 random(11);
    const auto text_of = [&](std::size_t size) {
        std::string text(size, 'a');
        for (char& c : text)
        {
            // Both cases of `a` and `b` occur, so caseless and exact members of one join often
            // have different answers for the same text.
            c = "abAB<\xe0"[random() % 6];
        }
        return text;
    };
    for (int round = 0; round < 300; ++round)
    {
        std::vector<Member> members(1 + random() % 4);
        for (Member& member : members)
        {
            member.options.caseless = random() % 2 == 0;
            // May be 0, which gives a member without literals, and a literal's length of 0 to 5
            // allows empty ones.
            const std::size_t count = random() % 6;
            for (std::size_t i = 0; i < count; ++i)
            {
                member.literals.push_back(text_of(random() % 6));
            }
        }
        // Short texts take the pair walk, longer ones the matcher.
        const std::string text = text_of(random() % 2 == 0 ? random() % 40 : 500 + random() % 100);
        EXPECT_EQ(joined_differs(members, text), "") << "round " << round;
    }
}

} // namespace literal_set_test
