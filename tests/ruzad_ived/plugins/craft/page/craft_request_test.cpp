/*
 * Checks the readers that take a craft request's URL apart and the amount parser behind the
 * resource list. A request with get_id=6 is a recipe choice when act is 5 and a submission of
 * resources when act is 3; for other requests the readers return nothing. Amounts come out in
 * thousandths, so "1 234.5" gives 1234500.
 */
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace craft_request_test
{

namespace
{

namespace req = ruzad_ived::plugins::craft::page::craft_request;

TEST(CraftRequestRecipe, reads_the_recipe_choice)
{
    struct Case
    {
        std::string url;
        std::optional<std::uint64_t> recid;
        std::optional<std::uint32_t> rtype;
    };

    // Query values are compared whole, so get_id=60 is not 6. The rtype needs a readable recid
    // beside it, but not the other way round: with rtype 4294967296, one past 32 bits, the recid
    // is still returned. A leading plus is accepted as a sign, a blank is not.
    const std::vector<Case> cases = {
        {"main.php?get_id=6&act=5&recid=123&rtype=2", 123, 2},
        {"main.php?get_id=6&act=5&recid=+123&rtype=+2", 123, 2},
        {"main.php?get_id=6&act=5&recid=18446744073709551615", 18446744073709551615u, std::nullopt},
        {"main.php?get_id=6&act=5&recid=123&rtype=4294967296", 123, std::nullopt},
        {"main.php?get_id=6&act=5&recid=123&rtype=-2", 123, std::nullopt},
        {"main.php?get_id=6&act=3&recid=123&rtype=2", std::nullopt, std::nullopt},
        {"main.php?get_id=60&act=5&recid=123&rtype=2", std::nullopt, std::nullopt},
        {"main.php?get_id=6&act=5&recid=12a&rtype=2", std::nullopt, std::nullopt},
        {"main.php?get_id=6&act=5&recid= 12&rtype=2", std::nullopt, std::nullopt},
        {"main.php?get_id=6&act=5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(req::craft_request_recipe_id(c.url), c.recid) << c.url;
        EXPECT_EQ(req::craft_request_rtype(c.url), c.rtype) << c.url;
    }
}

TEST(CraftRequestResources, reads_the_submitted_resources)
{
    struct Case
    {
        std::string url;
        std::optional<req::ResourceList> resources;
    };

    // Each res_ key names a resource and the use_ key with the same id gives its amount; a missing
    // or unreadable amount counts as 0. The result is sorted by id. An empty list means a
    // submission without resources, no value means another kind of request.
    const std::vector<Case> cases = {
        {"main.php?get_id=6&act=3&res_12=on&use_12=5&res_3=on", req::ResourceList{{3, 0}, {12, 5000}}},
        {"main.php?get_id=6&act=3", req::ResourceList{}},
        {"main.php?get_id=6&act=3&res_=1&res_x1=1&use_x1=5", req::ResourceList{}},
        {"main.php?get_id=6&act=3&res_4=1&use_4=1%202", req::ResourceList{{4, 0}}},
        {"main.php?get_id=6&act=3&res_4=1&use_4=1 234.5", req::ResourceList{{4, 1234500}}},
        // One resource under two spellings of its id.
        {"main.php?get_id=6&act=3&res_7=on&res_+7=on&use_7=2", req::ResourceList{{7, 2000}}},
        {"main.php?get_id=6&act=3&res_+7=on&use_7=2", req::ResourceList{{7, 2000}}},
        {"main.php?get_id=6&act=5&res_7=on", std::nullopt},
        {"main.php?get_id=66&act=3&res_7=on", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(req::craft_request_resources(c.url), c.resources) << c.url;
    }
}

TEST(ParseAmount, reads_the_games_written_amounts)
{
    struct Case
    {
        std::string text;
        std::optional<std::uint32_t> milli;
    };

    // Blanks, plain or no-break, may only separate full groups of three digits: "1 234" reads, "1
    // 23" and "1234 567" do not. At most three decimals are allowed, with a digit before the
    // point. The largest amount is 4294967.295; one thousandth more gives no value instead of
    // being clamped.
    const std::vector<Case> cases = {
        {"1 234", 1234000},
        {"1\u00A0234", 1234000},
        {" 12.5 ", 12500},
        {"0.125", 125},
        {"12", 12000},
        {"1 234 567", 1234567000},
        {"4 294 967.295", 4294967295u},
        {"4 294 967.296", std::nullopt},
        {"1 23", std::nullopt},
        {"1234 567", std::nullopt},
        {"1  234", std::nullopt},
        {"1,5", std::nullopt},
        {"0.1250", std::nullopt},
        {"1.2 5", std::nullopt},
        {".5", std::nullopt},
        {"1.x", std::nullopt},
        {"+1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(req::parse_amount(c.text), c.milli) << c.text;
    }
}

} // namespace

} // namespace craft_request_test
