#include "rozuz_ovezoz/proxy/rule_chain.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rule_chain_test
{

namespace
{

namespace scan = rozuz_ovezoz::proxy::scan;
namespace rule_chain = rozuz_ovezoz::proxy::rule_chain;
constexpr std::size_t NPOS = scan::NeedleSet::NPOS;

TEST(NeedleSet, finds_the_first_place_of_each_needle_in_one_walk)
{
    const scan::NeedleSet set({"ab", "abcdefghijX", "abcdefghijY", "z", "", "b", "longer than the text itself"});

    struct Case
    {
        const char* text;
        std::vector<std::size_t> first;
    };

    const Case cases[] = {
        {"", {NPOS, NPOS, NPOS, NPOS, NPOS, NPOS, NPOS}},
        {"xxabcdefghijYab", {2, NPOS, 2, NPOS, NPOS, 3, NPOS}},
        {"abcdefghijXz", {0, 0, NPOS, 11, NPOS, 1, NPOS}},
        // A one-byte needle at the very end, and a needle cut off by the end.
        {"abcdefghij-z", {0, NPOS, NPOS, 11, NPOS, 1, NPOS}},
        {"zzb", {NPOS, NPOS, NPOS, 0, NPOS, 2, NPOS}},
        {"\xff\xfe"
         "ab\x80",
         {2, NPOS, NPOS, NPOS, NPOS, 3, NPOS}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(set.find_first(c.text), c.first) << c.text;
    }
    EXPECT_EQ(set.longest(), 27U);
}

TEST(NeedleSet, lowers_only_later_needles_and_only_inside_the_range)
{
    const scan::NeedleSet set({"ab", "cd", "ef"});
    const std::string text = "ab cd ef ab cd ef";
    std::vector<std::size_t> first = {NPOS, 14, NPOS};
    set.lower_first(text, 1, 13, 1, first);
    // "ab" is below `lowest`; "cd" moves down to 3; "ef" may start before 13
    // only at 6: the one at 15 lies outside.
    EXPECT_EQ(first, (std::vector<std::size_t>{NPOS, 3, 6}));
    // A needle that starts inside the range may end past it.
    first = {NPOS, NPOS, NPOS};
    set.lower_first(text, 15, 16, 0, first);
    EXPECT_EQ(first, (std::vector<std::size_t>{NPOS, NPOS, 15}));
}

// A body, the route it is served for and what the chain makes of it.
struct RouteCase
{
    const char* body;
    const char* route;
    const char* expected;
};

std::vector<std::size_t> every_x(std::string_view body)
{
    std::vector<std::size_t> at;
    for (std::size_t pos = body.find('x'); pos != std::string_view::npos; pos = body.find('x', pos + 1))
    {
        at.push_back(pos);
    }
    return at;
}

TEST(RuleChain, runs_its_passes_in_order_each_seeing_what_the_earlier_wrote)
{
    std::vector<rule_chain::Step> steps;
    steps.push_back(rule_chain::replace_step("keep", "#K#"));  // 0: shield
    steps.push_back(rule_chain::replace_step("a", "bc"));      // 1
    steps.push_back(rule_chain::replace_step("cc", "d"));      // 2: meets what 1 wrote
    steps.push_back(rule_chain::insert_step("c", every_x));    // 3
    steps.push_back(rule_chain::replace_step("cx", "Y", '!')); // 4: the seam of 3
    steps.push_back(rule_chain::replace_step("db", "Z"));      // 5: a seam where 2 removed
    steps.push_back(rule_chain::replace_step("Q", "js", std::nullopt));
    steps.back().route_suffix = ".js";                        // 6
    steps.push_back(rule_chain::replace_step("#K#", "keep")); // 7: put back
    steps.back().after_change_of = 0;
    steps.push_back(rule_chain::replace_step("#M#", "never")); // 8: 1 changed, not this one's shield
    steps.back().after_change_of = 8;
    const rule_chain::Chain chain(steps);

    const RouteCase cases[] = {
        {"aca", "", "bZc"},
        {"x x! Q", "/a.js", "Y cx! js"},
        {"x x! Q", "/a.php", "Y cx! Q"},
        {"keep a #K# #M#", "", "keep bc keep #M#"},
        {"#K# acc", "", "#K# bdc"},
        {"dccb", "", "dZ"},
        {"cdb cc b", "", "cZ d b"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(chain.apply(c.body, c.route), c.expected) << c.body;
    }
}

// The passes one after another, each over the whole body, those for other
// routes and those whose earlier pass changed nothing left out.
std::string one_by_one(const std::vector<rule_chain::Step>& steps, std::string body, std::string_view route = {})
{
    std::vector<bool> changed(steps.size(), false);
    for (std::size_t index = 0; index < steps.size(); ++index)
    {
        const auto& step = steps[index];
        if (!route.ends_with(step.route_suffix) || (step.after_change_of && !changed[*step.after_change_of]))
        {
            continue;
        }
        const std::vector<std::size_t> at =
            step.inserts != nullptr ? step.inserts(body) : scan::find_matches(body, step.text, step.skip);
        changed[index] = !at.empty();
        body = scan::replace_at(body, at, step.inserts != nullptr ? 0 : step.text.size(), step.replacement);
    }
    return body;
}

// Bodies over `alphabet` of up to 40 bytes, from a fixed seed.
std::vector<std::string> generated_bodies(std::string_view alphabet, int count)
{
    std::vector<std::string> bodies;
    std::uint32_t seed = 7;
    for (int round = 0; round < count; ++round)
    {
        std::string body;
        const int length = round % 40;
        for (int i = 0; i < length; ++i)
        {
            seed = seed * 1664525U + 1013904223U;
            body += alphabet[(seed >> 16) % alphabet.size()];
        }
        bodies.push_back(std::move(body));
    }
    return bodies;
}

TEST(RuleChain, finds_later_texts_that_only_occur_across_what_a_pass_wrote)
{
    std::vector<rule_chain::Step> steps;
    steps.push_back(rule_chain::replace_step("ab", "XY"));   // 0
    steps.push_back(rule_chain::replace_step("YZ", "1"));    // 1: the end of what 0 wrote
    steps.push_back(rule_chain::replace_step("QX", "2"));    // 2: its start
    steps.push_back(rule_chain::replace_step("pXYq", "3"));  // 3: all of it and a byte each side
    steps.push_back(rule_chain::replace_step("Y", "4"));     // 4: inside it
    steps.push_back(rule_chain::insert_step("-", every_x));  // 5: no later text holds "-" but 7
    steps.push_back(rule_chain::replace_step("xx", "y"));    // 6: bytes kept, moved by 5
    steps.push_back(rule_chain::replace_step("--x", "="));   // 7: across two insertions of 5
    steps.push_back(rule_chain::replace_step("ab", "gone")); // 8: everything 0 matched is gone
    steps.push_back(rule_chain::replace_step("c", ""));      // 9: removes, so the seams join
    steps.push_back(rule_chain::replace_step("dd", "5"));    // 10
    const rule_chain::Chain chain(steps);

    const char* const bodies[] = {
        "abZ",
        "Qab",
        "pabq",
        "QabZ pabq ab",
        "x xx xxx",
        "abxab xab",
        "dcd dccd",
        "",
        "zzzz",
    };
    for (const char* body : bodies)
    {
        EXPECT_EQ(chain.apply(body), one_by_one(steps, body)) << body;
    }
    // Bodies over the alphabet of the texts.
    for (const std::string& body : generated_bodies("abpqxYZQXcd-", 3000))
    {
        ASSERT_EQ(chain.apply(body), one_by_one(steps, body)) << body;
        // A body the caller keeps: the same answer, and the body as it was.
        const std::string kept = body;
        ASSERT_EQ(chain.apply_view(kept), one_by_one(steps, body)) << body;
        ASSERT_EQ(kept, body);
    }
}

std::vector<std::size_t> every_equals(std::string_view body)
{
    std::vector<std::size_t> at;
    for (std::size_t pos = body.find('='); pos != std::string_view::npos; pos = body.find('=', pos + 1))
    {
        at.push_back(pos);
    }
    return at;
}

// Right after every "x": text put before an "=" moves these places and makes
// or breaks none, unless it goes right after an "x" too.
std::vector<std::size_t> after_every_x(std::string_view body)
{
    std::vector<std::size_t> at;
    for (std::size_t pos = body.find('x'); pos != std::string_view::npos; pos = body.find('x', pos + 1))
    {
        at.push_back(pos + 1);
    }
    return at;
}

// Two insertions written together or apart, with replacements between and after them.
std::vector<rule_chain::Step> joined_insertion_steps()
{
    std::vector<rule_chain::Step> steps;
    steps.push_back(rule_chain::insert_step("<", every_equals)); // 0
    steps.push_back(rule_chain::replace_step("q", "Q"));         // 1: found, the two are written apart
    steps.push_back(rule_chain::replace_step("QQ", "R"));        // 2: only for scripts
    steps.back().route_suffix = ".js";
    steps.push_back(rule_chain::replace_step("#", "%")); // 3: only after 1
    steps.back().after_change_of = 1;
    steps.push_back(rule_chain::insert_step("!", after_every_x)); // 4: sees through 0
    steps.back().sees_through_inserts = true;
    steps.push_back(rule_chain::replace_step("! ", "_")); // 5: meets what 4 wrote
    return steps;
}

TEST(RuleChain, writes_an_insertion_that_sees_through_an_earlier_one_as_the_two_apart_would)
{
    const std::vector<rule_chain::Step> steps = joined_insertion_steps();
    const rule_chain::Chain chain(steps);

    const RouteCase cases[] = {
        {"x =", "", "x_<="},     // apart: written together
        {"x=", "", "x!<="},      // a shared place: written one after the other
        {"x x=", "", "x_x!<="},  // one shared place of two
        {"q x =", "", "Q x_<="}, // 1 in between runs
        {"QQ x =", "/a.js", "R x_<="},
        {"QQ x =", "", "QQ x_<="},
        {"# x =", "", "# x_<="},
        {"#q x", "", "%Q x!"},
        {"==", "", "<=<="},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(chain.apply(c.body, c.route), c.expected) << c.body;
        EXPECT_EQ(one_by_one(steps, c.body, c.route), c.expected) << c.body;
    }
    for (const std::string& body : generated_bodies("x= q#Q!<", 3000))
    {
        for (const std::string_view route : {"", "/a.js"})
        {
            ASSERT_EQ(chain.apply(body, route), one_by_one(steps, body, route)) << body << " " << route;
            const std::string kept = body;
            ASSERT_EQ(chain.apply_view(kept, route), one_by_one(steps, body, route)) << body << " " << route;
        }
    }
}

// Whichever way the passes write (two insertions together, one after the
// other, a replacement, nothing at all), the body stands after the room
// asked for in front and the buffer holds the room asked for behind.
TEST(RuleChain, leaves_the_room_asked_for_around_the_body)
{
    const std::vector<rule_chain::Step> steps = joined_insertion_steps();
    const rule_chain::Chain chain(steps);
    const rule_chain::Room rooms[] = {{.front = 0, .back = 0}, {.front = 7, .back = 0}, {.front = 3, .back = 500}};
    std::vector<std::string> bodies = generated_bodies("x= q#Q!<", 500);
    bodies.insert(bodies.end(), {"", "nothing to change", "x =", "x=", "q x"});
    for (const rule_chain::Room room : rooms)
    {
        for (const std::string& body : bodies)
        {
            for (const std::string_view route : {"", "/a.js"})
            {
                const std::string out = chain.apply_view(body, route, room);
                const std::string expected = one_by_one(steps, body, route);
                ASSERT_EQ(out.size(), room.front + expected.size()) << body << " " << route;
                ASSERT_EQ(out.substr(room.front), expected) << body << " " << route;
                ASSERT_GE(out.capacity(), out.size() + room.back) << body << " " << route;
            }
        }
    }
}

TEST(RuleChain, writes_insertions_that_share_places_one_after_the_other)
{
    std::vector<rule_chain::Step> steps;
    steps.push_back(rule_chain::insert_step("<", every_equals));
    steps.push_back(rule_chain::insert_step("!", every_equals));
    steps.back().sees_through_inserts = true;
    const rule_chain::Chain chain(steps);
    for (const char* body : {"a=b", "==", "x = y"})
    {
        EXPECT_EQ(chain.apply(body), one_by_one(steps, body)) << body;
    }
    EXPECT_EQ(chain.apply("a=b"), "a<!=b");
}

TEST(RuleChain, hands_back_the_same_buffer_when_no_pass_changes_anything)
{
    const rule_chain::Chain chain({rule_chain::replace_step("absent", "x"), rule_chain::insert_step("y", every_x)});
    std::string body = "a page long enough to live on the heap, and nothing to change" + std::string(64, '.');
    const char* data = body.data();
    const std::string out = chain.apply(std::move(body));
    EXPECT_EQ(out.data(), data);
}

} // namespace

} // namespace rule_chain_test
