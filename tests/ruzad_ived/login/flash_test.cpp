/*
 * Checks by table that parse_flash_pass takes the digits of the first FlashPass argument as text,
 * so 0042 keeps its zeros, and gives nullopt otherwise.
 */
#include "ruzad_ived/login/flash.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace flash_test
{

namespace
{

using ruzad_ived::login::flash::parse_flash_pass;

TEST(ParseFlashPass, reads_the_digits_of_the_first_argument)
{
    struct Case
    {
        std::string body;
        std::optional<std::string> nid;
    };

    // Blanks around the digits are dropped, but a sign, quote, letter or inner parenthesis spoils
    // the argument. The call must also be closed, and its name matches by case.
    const std::vector<Case> cases = {
        {"FlashPass( 4711 , 'x')", "4711"},
        {"<script>FlashPass(0042);</script>", "0042"},
        {"FlashPass(12, ')', 5)", "12"},
        {"FlashPass(((7)))", std::nullopt},
        {"FlashPass()", std::nullopt},
        {"FlashPass(47a1)", std::nullopt},
        {"FlashPass('12345')", std::nullopt},
        {"FlashPass(+12)", std::nullopt},
        {"FlashPass(4711", std::nullopt},
        // Only the first call is read.
        {"FlashPass(x); FlashPass(5)", std::nullopt},
        {"flashpass(5)", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_flash_pass(c.body), c.nid) << c.body;
    }
}

} // namespace

} // namespace flash_test
