// The workshop's process and apply steps and the dwarf shop's recipe list
// and order, over a local game page server.

#include "rozuz_ovezoz/plugins/craft/actions/executor.hpp"

#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"

namespace executors_craft_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace craft_kinds = rozuz_ovezoz::plugins::craft::kinds;
namespace craft = rozuz_ovezoz::plugins::craft::executor;
namespace slots = rozuz_ovezoz::plugins::craft::slots;
namespace page_craft = ruzad_ived::plugins::craft::page::craft;
using test_support::RecordedRequest;
using test_support::Reply;
using namespace std::chrono_literals;

// Test texts are UTF-8 while the game's pages are windows-1251, so the body is encoded to match
// the charset in its header.
Reply page(const std::string& text)
{
    return Reply{
        .status = 200,
        .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
        .body = common::cp1251::encode(text)};
}

// A resource form holding `amount` of resource 4 under access code `vcode`.
std::string form_page(const std::string& vcode, const std::string& amount, const std::string& timer = "")
{
    // The amount stands both in the visible cell and in the use_4 field, so the two agree
    // whichever one is read. A timer script, when given, goes ahead of the form.
    return "<html>" + timer +
           "<form id=\"FRES\"><input name=\"get_id\" value=\"6\"><input name=\"rtype\" value=\"2\">"
           "<input name=\"vcode\" value=\"" +
           vcode + "\"><td>" + amount + "</td><input name=\"use_4\" value=\"" + amount +
           "\"><B>Камень</B></FORM></html>";
}

// A process step that spends resource 4: res_4 and use_4 form one resource pair. Without such a
// pair a bounce is not retried, as a later case shows.
const std::string START = "main.php?subact=2&get_id=6&act=3&rtype=2&dir=0&vcode=v0&res_4=4&use_4=2";

// The slots the craft actions share, owned by each test.
class CraftFixture : public test_support::ActionFixture
{
protected:
    slots::CraftPageSlot page_slot;
    slots::DwarfShopSlot dwarf_shop;
    // Refers to the two slots above, so it is declared after them. The tests inspect those slots
    // directly to see what an action left behind.
    craft::CraftSlots shop{page_slot, dwarf_shop};
};

class Workshop : public CraftFixture
{
protected:
    // Guards seen and served, because the page handler runs on the server's side while the test
    // runs the action.
    std::mutex lock;
    std::vector<rt::Instant> seen;
    int served = 0;
};

// A bounce is an answer that shows the resource form again instead of a result. The server does
// this each time with a new code, so the step gives up after its third request and reports that
// the outcome is unknown.
TEST_F(Workshop, three_bounces_are_unconfirmed_after_the_third_request)
{
    server.on("GET", "/main.php", [this](const RecordedRequest&) {
        std::lock_guard guard(lock);
        seen.push_back(rt::Clock::now());
        // Answers carry v1, v2 and v3 in turn, with the amount unchanged at 12.
        return page(form_page("v" + std::to_string(++served), "12"));
    });
    EXPECT_EQ(
        craft::craft_process(rozuz_ovezoz::engine::craft_ports(ctx()), shop, START, false),
        craft_kinds::CraftPageReply(craft_kinds::CraftUnconfirmed{}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Each retry carries the code of the form the bounce showed.
    EXPECT_NE(requests[0].target.find("vcode=v0&"), std::string::npos) << requests[0].target;
    EXPECT_NE(requests[1].target.find("vcode=v1&"), std::string::npos) << requests[1].target;
    EXPECT_NE(requests[2].target.find("vcode=v2&"), std::string::npos) << requests[2].target;
    ASSERT_EQ(seen.size(), 3u);
    // Only the lower bound of the pause between tries is checked, so a slow machine cannot fail
    // the test.
    EXPECT_GE(seen[1] - seen[0], 400ms);
    EXPECT_GE(seen[2] - seen[1], 400ms);
    const auto stored = slots::read_craft_page_slot(page_slot);
    ASSERT_TRUE(stored.has_value());
    // The form of the last answer is remembered although its code was never sent; the next action
    // starts from it.
    EXPECT_EQ(stored->form.vcode, "v3");
}

// Each page settles the step with its first answer, so one request per case is part of the
// expectation.
TEST_F(Workshop, a_process_step_stops_at_once_on_these_pages)
{
    struct Case
    {
        std::string name;
        std::string url;
        std::string page;
        craft_kinds::CraftPageReply expected;
    };

    // The timer's last argument, 1, becomes the seconds to wait, and it wins over the form on the
    // same page. An empty rack counts as processed because nothing is left to spend. A page with
    // neither a form nor a rack is a failure, not a bounce to retry.
    const std::vector<Case> cases{
        {"a bounce without resource pairs",
         "main.php?get_id=6&act=3&vcode=v0",
         form_page("v1", "12"),
         craft_kinds::CraftUnconfirmed{}},
        {"a craft cooking 1 s",
         START,
         form_page("v1", "12", "timeStarting(1700, 'x', 1)"),
         craft_kinds::CraftWaiting{1}},
        {"an empty rack", START, "<div id=\"FRES\">НЕТ В НАЛИЧИИ</div>", craft_kinds::CraftProcessed{}},
        {"no workshop at all",
         START,
         "<html>карта</html>",
         craft_kinds::CraftFailed{"мастерская вернула неожиданный ответ"}},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case so that the count below covers this step alone.
        server.clear_requests();
        const std::string body = c.page;
        server.on("GET", "/main.php", [body](const RecordedRequest&) { return page(body); });
        EXPECT_EQ(craft::craft_process(rozuz_ovezoz::engine::craft_ports(ctx()), shop, c.url, false), c.expected)
            << c.name;
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
}

// An apply judges success by the amounts: it compares the sources on the answering page with those
// on the page remembered from before.
TEST_F(Workshop, an_apply_compares_against_the_remembered_form)
{
    struct Case
    {
        std::string name;
        std::optional<std::string> remembered; // the amount of resource 4
        std::vector<std::uint32_t> sources;
        std::string after;
        craft_kinds::CraftStepReply expected;
    };

    // With no remembered page or no sources there is nothing to compare, so the apply counts as
    // done. Source 9 is on neither page and does not count as used, so with resource 4 still at 12
    // nothing was consumed. A drop from 12 to 10 is enough for applied.
    const std::vector<Case> cases{
        {"no remembered page", std::nullopt, {4}, "12", craft_kinds::CraftApplied{}},
        {"no sources", "12", {}, "12", craft_kinds::CraftApplied{}},
        {"nothing used", "12", {4, 9}, "12", craft_kinds::CraftNothingConsumed{}},
        {"some used", "12", {4}, "10", craft_kinds::CraftApplied{}},
    };
    for (const auto& c : cases)
    {
        *rozuz_ovezoz::locks::write_named(page_slot, "test") = std::nullopt;
        // The slot was emptied just above because the previous case's apply left its answer there,
        // which would otherwise serve as the baseline.
        if (c.remembered)
        {
            const auto before = page_craft::parse_craft_page(common::cp1251::encode(form_page("v", *c.remembered)));
            slots::store_craft_page_slot(page_slot, std::get<page_craft::FresForm>(*before));
        }
        const std::string body = form_page("w", c.after);
        server.on("GET", "/main.php", [body](const RecordedRequest&) { return page(body); });
        EXPECT_EQ(
            craft::craft_apply(rozuz_ovezoz::engine::craft_ports(ctx()), shop, "main.php?get_id=6&act=4", c.sources),
            c.expected)
            << c.name;
        // The answering page replaces the remembered one whatever the result was, so the next
        // apply compares against the newest amounts.
        EXPECT_EQ(slots::read_craft_page_slot(page_slot)->form.vcode, "w") << c.name;
    }
}

TEST(CraftSlots, the_cooldown_counts_down_from_when_it_was_seen)
{
    const rt::Instant now = rt::Clock::now();
    // With no time of sighting nothing can be subtracted, so the full 30 seconds remain.
    EXPECT_EQ(slots::remaining_cooldown({.seen_at = std::nullopt, .vcodes = {}, .time_left = 30}, now), 30u);
    // 10.5 seconds after the sighting 19.5 are left, and that reads as 20, so a caller does not
    // come back too early.
    EXPECT_EQ(slots::remaining_cooldown({.seen_at = now - 10500ms, .vcodes = {}, .time_left = 30}, now), 20u);
    // 40 seconds have passed of 30; the result stops at 0 instead of wrapping below it.
    EXPECT_EQ(slots::remaining_cooldown({.seen_at = now - 40s, .vcodes = {}, .time_left = 30}, now), 0u);
}

TEST(DwarfShopPage, codes_and_a_cooldown_that_must_be_a_whole_number)
{
    struct Case
    {
        std::string status;
        std::uint32_t time_left;
    };

    // A numeric string with a plus sign is accepted. A negative or fractional value, like a
    // missing objStatus, means no cooldown and does not fail the page.
    for (const auto& c : std::vector<Case>{
             {R"({"timeLeft": "+90"})", 90},
             {R"({"timeLeft": -5})", 0},
             {R"({"timeLeft": 12.5})", 0},
             {"", 0}})
    {
        // The number under "n" cannot be an access code and is dropped, leaving getRecipes as the
        // only action.
        std::string text = "dwarfshop var objActions = {\"getRecipes\": \"g1\", \"n\": 3};";
        if (!c.status.empty())
        {
            text += " var objStatus = " + c.status + ";";
        }
        const auto read = craft::read_dwarf_shop_page(common::cp1251::encode(text));
        ASSERT_TRUE(read.has_value()) << c.status;
        EXPECT_EQ(read->time_left, c.time_left) << c.status;
        EXPECT_EQ(read->actions, (std::unordered_map<std::string, std::string>{{"getRecipes", "g1"}}));
    }
    // A status alone is not enough: without objActions there are no codes to act with, so the page
    // does not read.
    EXPECT_FALSE(craft::read_dwarf_shop_page("dwarfshop var objStatus = {};").has_value());
}

class DwarfShop : public CraftFixture
{
protected:
    DwarfShop()
    {
        link_local_origin();
        // The codes hold a space and a plus on purpose, to show that they are escaped when sent.
        // The shop starts with no cooldown.
        slots::replace_dwarf_shop_state(dwarf_shop, {{"getRecipes", "g 1"}, {"craft_12", "c+12"}}, 0);
        // The shop page offers the getRecipes code and no objStatus, so a cooldown seen in these
        // tests has to come from the replies of event.php.
        server.on("GET", "/main.php", [](const RecordedRequest&) {
            return page("<html><script>dwarfshop(); var objActions = {\"getRecipes\": \"g 1\"};</script></html>");
        });
    }
};

// An empty list with no cooldown to explain it is not believed the first time. The whole round,
// shop page and then list, is repeated once before the step fails.
TEST_F(DwarfShop, an_empty_list_at_cooldown_zero_is_tried_twice)
{
    server.on("GET", "/gameplay/ajax/event.php", [](const RecordedRequest&) {
        return page(R"({"r": {"recipes": []}, "s": {"timeLeft": 0}, "m": ["", "<b>Пусто</b>"]})");
    });
    // The error is built from the reply's "m" list: the empty entry is skipped and the tags are
    // stripped, which leaves "Пусто".
    EXPECT_EQ(
        craft::dwarf_get_recipes(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 3),
        craft_kinds::CraftPageReply(craft_kinds::CraftFailed{"мастерская: Пусто"}));
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
    {
        paths.push_back(request.path);
    }
    ASSERT_EQ(
        paths,
        (std::vector<std::string>{"/main.php", "/gameplay/ajax/event.php", "/main.php", "/gameplay/ajax/event.php"}));
    // The space in the code is sent as %20. The check stops at "r=0." and leaves the digits after
    // it open.
    EXPECT_TRUE(server.requests()[1].target.starts_with(
        "/gameplay/ajax/event.php?type=dwarfshop&action=getRecipes&categoryId=3&vcode=g%201&r=0."))
        << server.requests()[1].target;
}

TEST_F(DwarfShop, a_list_under_a_cooldown_waits)
{
    server.on("GET", "/gameplay/ajax/event.php", [](const RecordedRequest&) {
        return page(R"({"r": {"recipes": [{"id": 12, "canCraft": 1}]}, "s": {"timeLeft": 5}})");
    });
    // The cooldown outranks the list: the reply does hold a recipe, yet the caller is told to wait
    // 5 seconds.
    EXPECT_EQ(
        craft::dwarf_get_recipes(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 3),
        craft_kinds::CraftPageReply(craft_kinds::CraftWaiting{5}));
    // The next look finds the building cooling and asks nothing more.
    server.clear_requests();
    EXPECT_EQ(
        craft::dwarf_get_recipes(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 3),
        craft_kinds::CraftPageReply(craft_kinds::CraftWaiting{5}));
    // One request instead of the page and list pair. The page served here names no cooldown, so
    // the wait is not taken from it.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DwarfShop, a_cooldown_past_the_seconds_range_saturates)
{
    // 2^32 + 5 would read as 5 seconds if cut to its low bits.
    server.on("GET", "/gameplay/ajax/event.php", [](const RecordedRequest&) {
        return page(R"({"r": {"recipes": []}, "s": {"timeLeft": 4294967301}})");
    });
    // The list is empty here too, but a cooldown is running, so the step waits instead of trying
    // again and failing. The wait is capped at the largest 32-bit value.
    EXPECT_EQ(
        craft::dwarf_get_recipes(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 3),
        craft_kinds::CraftPageReply(craft_kinds::CraftWaiting{std::numeric_limits<std::uint32_t>::max()}));
}

// Three orders in a row over one shop state, each depending on the codes the earlier ones left.
TEST_F(DwarfShop, an_order_without_a_result_is_rejected_and_keeps_the_codes)
{
    server.on("POST", "/gameplay/ajax/event.php", [](const RecordedRequest&) {
        // The reply has a new code and a cooldown but no "m" message, and that absence is what
        // makes the order rejected.
        return page(R"({"a": {"craft_13": "c13"}, "s": {"timeLeft": 0}})");
    });
    EXPECT_EQ(
        craft::dwarf_craft(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 12),
        craft_kinds::CraftStepReply(craft_kinds::CraftRejected{}));
    // Codes from a reply are merged even when the order was rejected: craft_13 is added and
    // getRecipes, which the reply did not name, is kept.
    EXPECT_EQ(slots::dwarf_shop_vcode(dwarf_shop, "craft_13"), "c13");
    EXPECT_EQ(slots::dwarf_shop_vcode(dwarf_shop, "getRecipes"), "g 1");
    ASSERT_EQ(server.requests().size(), 1u);
    // The order goes out directly with the remembered code, without loading the shop page first.
    // The plus must be sent as %2B, since a bare plus in a form body stands for a space.
    EXPECT_TRUE(server.requests()[0].body.starts_with("type=dwarfshop&action=craft&recipeId=12&vcode=c%2B12&r=0."))
        << server.requests()[0].body;

    server.on("POST", "/gameplay/ajax/event.php", [](const RecordedRequest&) {
        return page(R"({"m": ["Готово"], "s": {"timeLeft": 600}})");
    });
    // Uses the c13 code that came with the rejected order. The message and the new cooldown of 600
    // seconds are both handed to the caller.
    EXPECT_EQ(
        craft::dwarf_craft(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 13),
        craft_kinds::CraftStepReply(craft_kinds::CraftCrafted{"Готово", 600}));
    // Recipe 99 never had a code, so the order fails with that reason, even right after a reply
    // that set a cooldown.
    EXPECT_EQ(
        craft::dwarf_craft(rozuz_ovezoz::engine::craft_ports(ctx()), shop, 99),
        craft_kinds::CraftStepReply(craft_kinds::CraftFailed{"нет кода доступа для крафта рецепта 99"}));
}

} // namespace

} // namespace executors_craft_test
