/*
 * Checks when a page is reported as asking for a captcha. Two marker texts count on the page kinds
 * that are searched, and a battle page can also ask through its "fexp" global. Bodies are encoded
 * to windows-1251, as the parser takes raw bytes.
 */
#include "ruzad_ived/page/captcha.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace page_captcha_test
{

namespace
{

namespace page = ruzad_ived::page;
using page::Modifier;
using page::Modifiers;
using Kind = page::PageKind::Variant;

TEST(ParseCaptcha, looks_for_the_captcha_on_every_searched_page)
{
    struct Case
    {
        std::string body;
        Kind kind;
        bool captcha;
    };

    const Modifiers none;
    // Chat and unknown pages are not searched, so the marker is ignored there. In "fexp" the
    // element at 4 has to be a non-empty string: "k1" at 3 does not count. With an empty element
    // the marker text is still enough, and its case matters.
    const std::vector<Case> cases = {
        {"<img src=CAPCODE>", Kind::Chat, false},
        {"<img src=CAPCODE>", Kind::Unknown, false},
        {"<img src=CAPCODE>", Kind::Inventory, true},
        {"<img src=\"/modules/code/code.php?x=1\">", Kind::Craft, true},
        {"<img src=\"/modules/code/code.php\">", Kind::DwarfShop, true},
        {"var fexp = [0, 0, 0, 0, \"k1\"];", Kind::Battle, true},
        {"var fexp = [0, 0, 0, 0, \"\"];", Kind::Battle, false},
        {"var fexp = [0, 0, 0, 0, 5];", Kind::Battle, false},
        {"var fexp = [0, 0, 0, \"k1\"];", Kind::Battle, false},
        {"var fexp = [0, 0, 0, 0, \"\"]; CAPCODE", Kind::Battle, true},
        // Only a battle page asks through its global.
        {"var fexp = [0, 0, 0, 0, \"k1\"];", Kind::Map, false},
        {"capcode", Kind::Map, false},
        {"", Kind::Map, false},
    };
    for (const auto& c : cases)
    {
        const Modifiers found = page::parse_captcha(common::cp1251::encode(c.body), page::PageKind(c.kind));
        // The whole set is compared, so an unexpected extra modifier fails the case too.
        EXPECT_EQ(found, c.captcha ? Modifiers{Modifier::Captcha} : none) << c.body;
    }
}

TEST(ParseCaptcha, searches_the_raw_bytes)
{
    // Windows-1251 text around the marker: no decoding is needed to find it.
    const std::string body = common::cp1251::encode("Введите код: <img src=\"/modules/code/code.php\">");
    EXPECT_EQ(page::parse_captcha(body, page::PageKind(Kind::Info)), Modifiers{Modifier::Captcha});
}

} // namespace

} // namespace page_captcha_test
