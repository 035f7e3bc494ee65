/*
 * Runs whole pages through parse_slot_machine_page and compares the optional result with a
 * complete SlotMachinePage. A page has to supply two quoted spin codes in `var actions` and a
 * Roulette call whose second to fourth arguments are the jackpot, the free flag and the enabled
 * flag. If either part can't be read, the expected result is nullopt and not a half-filled page.
 */
#include "ruzad_ived/plugins/slot_machine/parser.hpp"

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace slot_machine_parser_test
{

namespace
{

using ruzad_ived::plugins::slot_machine::parser::parse_slot_machine_page;
using ruzad_ived::plugins::slot_machine::types::SlotMachinePage;

std::string page(const std::string& call, const std::string& actions = "var actions = ['a1b2', 'c3d4'];")
{
    // The parser gets CP1251 bytes, so a Cyrillic jackpot matches only if it is turned back into
    // the encoding of this source.
    return common::cp1251::encode("<script>" + actions + "\nvar r = new Roulette(" + call + ");</script>");
}

TEST(SlotMachinePage, reads_the_roulette_call_and_the_spin_codes)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::optional<SlotMachinePage> page;
    };

    const auto with = [](std::string jackpot, bool free, bool enabled) {
        return SlotMachinePage{
            .jackpot = std::move(jackpot),
            .free_vcode = "a1b2",
            .paid_vcode = "c3d4",
            .free_available = free,
            .enabled = enabled,
        };
    };
    // Only top-level commas split arguments: `f(1, 2), 'a, b', true, true` has four. Blanks inside
    // quotes stay, those around an unquoted value go. A flag other than the exact word true reads
    // as false and doesn't reject the page.
    const Case cases[] = {
        {"plain", page("cv, '12 345', true, false"), with("12 345", true, false)},
        {"extra arguments", page("cv, \"7\", false, true, 5, 'x'"), with("7", false, true)},
        {"three arguments", page("cv, '7', true"), std::nullopt},
        {"commas inside quotes and calls", page("f(1, 2), 'a, b', true, true"), with("a, b", true, true)},
        {"commas inside brackets", page("[1, 2], ' Джекпот ', true, true"), with(" Джекпот ", true, true)},
        {"flags not exactly true", page("cv, '1', True, 1"), with("1", false, false)},
        {"flags with blanks", page("cv, '1',  true , \ttrue\n"), with("1", true, true)},
        {"jackpot without quotes", page("cv,  99 , true, true"), with("99", true, true)},
        {"mismatched quotes", page("cv, '99\", true, true"), std::nullopt},
        {"one code", page("cv, '1', true, true", "var actions = ['a1b2'];"), std::nullopt},
        {"a number as a code", page("cv, '1', true, true", "var actions = ['a1b2', 5];"), std::nullopt},
        {"no actions", page("cv, '1', true, true", ""), std::nullopt},
        {"never closes", common::cp1251::encode("var actions = ['a', 'b']; new Roulette(cv, '1', true"), std::nullopt},
        {"no call", "<html><body>var actions = ['a', 'b'];</body></html>", std::nullopt},
        {"twelve bytes", "new Roulette(", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_slot_machine_page(c.body), c.page) << c.name;
    }
}

} // namespace

} // namespace slot_machine_parser_test
