#include "common/literal_set.hpp"

#include <algorithm>
#include <random>
#include <string>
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
    for (std::size_t i = lowest; i < literals.size(); ++i)
    {
        if (literals[i].empty())
        {
            continue;
        }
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
            literals.push_back(random_text(random, random() % 11));
        }
        const common::LiteralSet set(literals);
        const std::string text = random_text(random, random() % 200);
        EXPECT_EQ(set.find_first(text), plain_first(literals, text, 0, NPOS, 0, std::vector(count, NPOS)))
            << "round " << round;

        const std::size_t from = text.empty() ? 0 : random() % text.size();
        const std::size_t to = from + random() % 40;
        const std::size_t lowest = random() % count;
        std::vector<std::size_t> first(count, NPOS);
        for (std::size_t& f : first)
        {
            f = random() % 2 == 0 ? NPOS : random() % 220;
        }
        const std::vector<std::size_t> expected = plain_first(literals, text, from, to, lowest, first);
        set.lower_first(text, from, to, lowest, first);
        EXPECT_EQ(first, expected) << "round " << round << " from " << from << " to " << to;
    }
}

TEST(LiteralSet, duplicates_bytes_above_ascii_and_nothing_to_find)
{
    const common::LiteralSet set({"\xcc\xe5\xf7", "", "\xcc\xe5\xf7", std::string("a\0b", 3)});
    EXPECT_EQ(set.size(), 4U);
    EXPECT_EQ(set.longest(), 3U);
    EXPECT_EQ(set.find_first(std::string("x\xcc\xe5\xf7 a\0b", 8)), (std::vector<std::size_t>{1, NPOS, 1, 5}));
    EXPECT_EQ(set.find_first(""), (std::vector<std::size_t>{NPOS, NPOS, NPOS, NPOS}));

    const common::LiteralSet empty({"", ""});
    EXPECT_EQ(empty.find_first("anything"), (std::vector<std::size_t>{NPOS, NPOS}));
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
    for (int i = 0; i < 2000; ++i)
    {
        page += "<td>cell</td>";
    }
    page += "<a href=\"/x\"><input></body>";
    const std::vector<std::size_t> expected = {page.find("<input"), page.find("href=\"/"), page.find("</body>")};
    std::vector<std::vector<std::size_t>> found(4);
    std::vector<std::thread> threads;
    for (auto& answer : found)
    {
        threads.emplace_back([&set, &page, &answer] {
            for (int i = 0; i < 50; ++i)
            {
                answer = set.find_first(page);
            }
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (const auto& answer : found)
    {
        EXPECT_EQ(answer, expected);
    }
}

} // namespace literal_set_test
