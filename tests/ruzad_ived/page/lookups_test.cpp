#include "ruzad_ived/page/lookups.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lookups_test
{

namespace
{

namespace page = ruzad_ived::page;

TEST(ObjectAction, looks_the_exact_name_up)
{
    const page::ActionMap actions = {{"addRequest", "r1"}, {"applyEffect", ""}};
    EXPECT_EQ(page::object_action(actions, "addRequest"), "r1");
    EXPECT_EQ(page::object_action(actions, "applyEffect"), "");
    EXPECT_EQ(page::object_action(actions, "addrequest"), std::nullopt);
    EXPECT_EQ(page::object_action({}, "addRequest"), std::nullopt);
}

TEST(FormGetUrl, joins_the_encoded_fields)
{
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(page::form_get_url(Fields{{"a", "1"}, {"b", ""}}), "main.php?a=1&b=");
    EXPECT_EQ(page::form_get_url(Fields{}), "main.php?");
    EXPECT_EQ(
        page::form_get_url(Fields{{"post_id", "7"}, {"sum", "1.5"}, {"a-b_c", "x"}}),
        "main.php?post_id=7&sum=1.5&a-b_c=x");
    // A value cannot smuggle in a pair of its own.
    EXPECT_EQ(
        page::form_get_url(Fields{{"to", "Вася Пупкин"}, {"x", "&y=1"}}),
        "main.php?to=%C2%E0%F1%FF+%CF%F3%EF%EA%E8%ED&x=%26y%3D1");
}

TEST(RememberNewName, counts_each_change_of_the_tool)
{
    page::SpentCounters counters;
    std::optional<std::string> last;
    EXPECT_TRUE(page::remember_new_name(counters, last, "torch", "u1"));
    EXPECT_FALSE(page::remember_new_name(counters, last, "torch", "u1"));
    EXPECT_EQ(counters.at("torch"), 1u);
    EXPECT_EQ(last, "u1");

    EXPECT_TRUE(page::remember_new_name(counters, last, "torch", "u2"));
    EXPECT_TRUE(page::remember_new_name(counters, last, "torch", "u1"));
    EXPECT_EQ(counters.at("torch"), 3u);

    // The slot is shared; the key only picks the counter.
    EXPECT_TRUE(page::remember_new_name(counters, last, "pickaxe", "p1"));
    EXPECT_EQ(counters.at("pickaxe"), 1u);
    EXPECT_EQ(counters.size(), 2u);
    std::optional<std::string> empty_seen;
    EXPECT_TRUE(page::remember_new_name(counters, empty_seen, "rod", ""));
    EXPECT_FALSE(page::remember_new_name(counters, empty_seen, "rod", ""));
}

} // namespace

} // namespace lookups_test
