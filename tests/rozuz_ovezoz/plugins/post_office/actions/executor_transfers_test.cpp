// Throwing out, transfers, the post office and the clan treasury over a
// local game page server that keeps its own inventory.

#include "rozuz_ovezoz/plugins/post_office/actions/executor_transfers.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"

namespace transfers_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace transfers = rozuz_ovezoz::plugins::post_office::executor_transfers;
namespace post_office = rozuz_ovezoz::plugins::post_office::executor;
using ruzad_ived::plugins::clan_treasury::RecordedItem;
using test_support::RecordedRequest;
using test_support::Reply;

// Wraps a page text as a 200 answer in cp1251, so Cyrillic names reach the executors as single
// bytes and have to be decoded.
Reply page(const std::string& text)
{
    return Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(text)};
}

// Counts requests, not occurrences, by plain substring: "uid=4" would match uid=40 as well, so the
// uids in a test must not be prefixes of one another where that matters.
std::size_t count_targets(const std::vector<RecordedRequest>& requests, const std::string& needle)
{
    std::size_t n = 0;
    for (const auto& request : requests)
    {
        n += request.target.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

class Transfers : public test_support::ActionFixture
{
protected:
    // The cookie makes the runs see a logged-in session. Tests of the logged-out path clear the
    // cookie jar instead of changing the server.
    Transfers()
    {
        set_cookie("VazidOdez", "424242");
    }
};

// One stack whose every delete gives the rest a new uid.
struct OreStack
{
    // Held by the handler for its whole answer, so a delete and the page that reports it belong
    // together.
    std::mutex lock;
    std::uint32_t count = 0;
    std::uint32_t uid = 10;

    std::string page()
    {
        if (count == 0)
        {
            // The empty inventory keeps the gameplay/invent/ text but has no delete link, so it
            // still differs from a page that is no inventory at all.
            return "<html>gameplay/invent/ пусто</html>";
        }
        return "<html>gameplay/invent/<a href=\"main.php?get_id=50&uid=" + std::to_string(uid) +
               "\">x</a><td class=nickname><b>Руда (x" + std::to_string(count) + ")</b></td></html>";
    }
};

TEST_F(Transfers, throw_out_deletes_what_the_page_shows_and_skips_the_rest)
{
    OreStack ore;
    ore.count = 3;
    server.on("GET", "/main.php", [&](const RecordedRequest& request) {
        std::lock_guard guard(ore.lock);
        // A delete counts only when it names the current uid. The stack goes from 3 under uid 10
        // to 2 under 11, 1 under 12 and none; a run that kept asking for uid 10 would delete one
        // piece only.
        if (request.target.find("get_id=50") != std::string::npos &&
            request.target.find("uid=" + std::to_string(ore.uid)) != std::string::npos && ore.count > 0)
        {
            ore.count -= 1;
            ore.uid += 1;
        }
        return page(ore.page());
    });
    // Five are asked for and three exist, so the last two are skipped once the page no longer
    // lists the stack.
    const auto outcome = transfers::throw_out(ctx(), {{.uid = "10", .count = 5}}, "main.php?wca=27");
    EXPECT_EQ(outcome, (post_office_kinds::ThrowOutcome{.deleted = 3, .skipped = 2}));
    const auto requests = server.requests();
    EXPECT_EQ(count_targets(requests, "get_id=50"), 3u);
    EXPECT_EQ(count_targets(requests, "wca=27"), 1u) << "the delete answers serve as the next page";
}

TEST_F(Transfers, throw_out_without_a_session_or_stacks_sends_nothing)
{
    // With no stacks there is nothing to fetch, even though the session is still logged in here.
    const auto empty = transfers::throw_out(ctx(), {}, "main.php?wca=27");
    EXPECT_EQ(empty, (post_office_kinds::ThrowOutcome{.deleted = 0, .skipped = 0}));
    ASSERT_TRUE(ctx().proxy_state->cookie_jar->clear());
    const auto out = transfers::throw_out(ctx(), {{.uid = "1", .count = 2}, {.uid = "2", .count = 3}}, "main.php");
    // Skipped counts pieces, not stacks: 2 + 3 = 5.
    EXPECT_EQ(out, (post_office_kinds::ThrowOutcome{.deleted = 0, .skipped = 5}));
    // One check covers both calls, since the request list is not cleared between them.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Transfers, throw_out_finishes_a_stack_whose_old_uid_stays_listed)
{
    // The game keeps the uid after a delete: the stack cannot be traced.
    server.on("GET", "/main.php", [](const RecordedRequest&) {
        return page("<a href=\"main.php?get_id=50&uid=10\">x</a><td class=nickname><b>Руда (x4)</b></td>");
    });
    // The answer to the first delete lists uid 10 with x4 as before. That delete counts, but no
    // renewed uid leads on to the rest, so 2 of the 3 are skipped.
    const auto outcome = transfers::throw_out(ctx(), {{.uid = "10", .count = 3}}, "main.php?wca=27");
    EXPECT_EQ(outcome, (post_office_kinds::ThrowOutcome{.deleted = 1, .skipped = 2}));
    EXPECT_EQ(count_targets(server.requests(), "wca=27"), 2u) << "the page is fetched once more before giving up";
}

// A stack the double hands over in parts, answering each part's line.
struct GiveStack
{
    std::mutex lock;
    std::uint32_t left = 0;
    // Goes up with each accepted part, so the next part has to take its uid from the last answer
    // and not from the action.
    std::uint32_t uid = 500;
    // When set, the POST handler answers with this text and leaves the stack as it is.
    std::string refusal;

    std::string forms() const
    {
        // A stack that is used up offers no form, which is how a run sees that nothing is left to
        // hand over.
        if (left == 0)
        {
            return {};
        }
        // The first argument is the current uid and the last is what remains of the stack.
        return "<script>transferform(" + std::to_string(uid) + ", '5', 'Камень', 'c1', '10', '2', 'wc', 'wm', " +
               std::to_string(left) + ")</script>";
    }
};

// Reads the number after the first "key=" and gives 0 when the key is absent. stoul stops at the
// first character that is no digit, so "transfercount=99&x=1" gives 99.
std::uint32_t body_number(const std::string& body, const std::string& key)
{
    const auto at = body.find(key + "=");
    return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(body.substr(at + key.size() + 1)));
}

TEST_F(Transfers, a_transfer_goes_in_parts_of_at_most_ninety_nine)
{
    GiveStack stack;
    stack.left = 250;
    server.on("GET", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(stack.lock);
        return page("<html>" + stack.forms() + "</html>");
    });
    server.on("POST", "/main.php", [&](const RecordedRequest& request) {
        std::lock_guard guard(stack.lock);
        const std::uint32_t part = body_number(request.body, "transfercount");
        if (!stack.refusal.empty())
        {
            return page("<div id=transfer>" + stack.refusal + "</div>" + stack.forms());
        }
        // The minimum keeps the unsigned count from wrapping below zero if a part asks for more
        // than is left.
        stack.left -= std::min(part, stack.left);
        stack.uid += 1;
        return page("<div id=transfer>Камень передан для Боб</div>" + stack.forms());
    });
    // The recipient carries spaces on both sides on purpose; the form body checked below must hold
    // the bare name.
    post_office_kinds::TransferItems action{
        .uid = "500",
        .recipient = "  Боб ",
        .page_url = "main.php?wca=28",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>(),
        .count = 250,
        .kind = post_office_kinds::TransferKind::Transfer};
    const auto outcome = transfers::transfer_items(ctx(), action);
    EXPECT_EQ(outcome, (post_office_kinds::SendOutcome{.sent = 250, .skipped = 0, .error = std::nullopt}));
    std::vector<std::uint32_t> parts;
    for (const auto& request : server.requests())
    {
        // The opening page is a GET on the same path, so the method tells the parts from it.
        if (request.method == "POST")
        {
            parts.push_back(body_number(request.body, "transfercount"));
            // The closing & is part of the check: a trailing space kept from the recipient would
            // stand before it as an encoded character. The name is percent-encoded from its cp1251
            // bytes, one byte for each letter.
            EXPECT_NE(request.body.find("fornickname=%C1%EE%E1&"), std::string::npos) << request.body;
            EXPECT_TRUE(request.body.starts_with("post_id=22&transfernametxt=%CA%E0%EC%E5%ED%FC&")) << request.body;
        }
    }
    // 250 is split into 99, 99 and 52, the last part being the remainder.
    EXPECT_EQ(parts, (std::vector<std::uint32_t>{99, 99, 52}));
    const auto busy = event_texts(std::string(transfers::TRANSFER_BUSY_EVENT));
    ASSERT_FALSE(busy.empty());
    // The last busy event must close the period, or the display would stay busy after the run.
    EXPECT_NE(busy.back().find("\"active\":false"), std::string::npos) << busy.back();
}

TEST_F(Transfers, a_transfer_ends_at_the_games_refusal_or_without_a_recipient)
{
    GiveStack stack;
    stack.left = 10;
    stack.refusal = "Недостаточно денег для оплаты";
    server.on("GET", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(stack.lock);
        return page(stack.forms());
    });
    // Both handlers keep offering the same form after the refusal, so it is the answer's text that
    // ends the run and not the lack of a stack.
    server.on("POST", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(stack.lock);
        return page("<div id=transfer>" + stack.refusal + "</div>" + stack.forms());
    });
    post_office_kinds::TransferItems refused{
        .uid = "500",
        .recipient = "Боб",
        .page_url = "main.php?wca=28",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>(),
        .count = 4,
        .kind = post_office_kinds::TransferKind::Transfer};
    // The game's line is passed on as the error word for word. Skipped is the 4 asked for, not the
    // 10 in the stack.
    EXPECT_EQ(
        transfers::transfer_items(ctx(), refused),
        (post_office_kinds::SendOutcome{
            .sent = 0,
            .skipped = 4,
            .error = std::string("Недостаточно денег для оплаты")}));

    // Requests and events of the refused run are dropped, so the emptiness checks below speak for
    // the blank recipient alone.
    server.clear_requests();
    sink->clear();
    post_office_kinds::TransferItems blank{
        .uid = "500",
        .recipient = " \t ",
        .page_url = "main.php?wca=28",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>(),
        .count = 7,
        .kind = post_office_kinds::TransferKind::Present};
    // A recipient of spaces and tabs trims to nothing and is turned down before the busy period
    // opens: all 7 are skipped, with no error text and no page fetched.
    EXPECT_EQ(
        transfers::transfer_items(ctx(), blank),
        (post_office_kinds::SendOutcome{.sent = 0, .skipped = 7, .error = std::nullopt}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(event_texts(std::string(transfers::TRANSFER_BUSY_EVENT)).empty());
}

// Builds the body from plain values, so it needs neither the fixture nor a server.
TEST(TransferBody, page_values_outside_the_form_characters_are_refused)
{
    ruzad_ived::plugins::inventory::transfer::TransferForm form{
        .uid = "5",
        .name = "Кот",
        .code = "c1",
        .wcs = "wc",
        .wms = "wm",
        .value = "10",
        .wmas = "2",
        .transfer_price = "5",
        .wid = std::nullopt,
        .max = 9,
        .gift = false};
    // The unchanged form must pass first; only then do the refusals below come from the changed
    // code field.
    EXPECT_TRUE(transfers::transfer_body(form, "Боб", 3));
    // One sample for each kind of trouble: an & that would start a field of its own, a space, a
    // percent sign that would read as an escape, and a letter outside ASCII.
    for (const char* bad : {"c1&post_id=1", "a b", "x%41", "é"})
    {
        // A copy for each sample keeps form good for the gift check further down.
        auto broken = form;
        broken.code = bad;
        EXPECT_EQ(transfers::transfer_body(broken, "Боб", 3), std::nullopt) << bad;
    }
    // A gift uses the present names for its fields and carries wid, which the plain form leaves
    // empty.
    form.gift = true;
    form.wid = "w9";
    // The whole string is compared, so the order of the fields is fixed too. The item name and the
    // recipient may hold Cyrillic and spaces because they are encoded: the space in the recipient
    // becomes a plus.
    EXPECT_EQ(
        *transfers::transfer_body(form, "Боб Иван", 3),
        "presentstart=1&post_id=23&presentnametxt=%CA%EE%F2&wid=w9&wmas=2&presentnv=10&presentuid=5&wcs=wc&wms=wm&"
        "max=9&presentcode=c1&fornickname=%C1%EE%E1+%C8%E2%E0%ED&presentcount=3");
}

// The post office: every listed uid has a form; a send takes it off the
// list unless the double is out of NV.
struct PostOffice
{
    std::mutex lock;
    std::vector<std::string> listed;
    // Uids whose send is answered with a page that still lists them.
    std::set<std::string> stuck;

    std::string page()
    {
        std::string out = "<html>";
        for (const std::string& uid : listed)
        {
            out += "<form action=main.php><input type=hidden name=post_action value=7><input type=hidden name=itm "
                   "value=" +
                   uid + "><input type=submit value=\"Отправить\"> Вещь " + uid + "</form>";
        }
        return out + "</html>";
    }
};

TEST_F(Transfers, post_send_confirms_each_item_on_the_next_page)
{
    PostOffice office;
    office.listed = {"1", "2", "3"};
    // Captures office by reference, so the later parts of this test refill the lists and keep
    // using the same handler.
    server.on("GET", "/main.php", [&](const RecordedRequest& request) {
        std::lock_guard guard(office.lock);
        const auto at = request.target.find("itm=");
        if (request.target.find("post_action=7") != std::string::npos && at != std::string::npos)
        {
            // Takes the text between "itm=" and the next &, or up to the end of the target when no
            // & follows.
            const std::string uid = request.target.substr(at + 4, request.target.find('&', at) - at - 4);
            if (!office.stuck.contains(uid))
            {
                std::erase(office.listed, uid);
            }
        }
        return page(office.page());
    });
    post_office_kinds::PostSend all{
        .uids = {"1", "9", "3"},
        .page_url = "main.php?post=1",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>()};
    // The ports come from the fixture's context here, so the same send runs through the engine's
    // own page fetches instead of hand-written callbacks.
    EXPECT_EQ(
        post_office::post_send(rozuz_ovezoz::engine::post_office_ports(ctx()), all),
        (post_office_kinds::SendOutcome{.sent = 2, .skipped = 1, .error = std::nullopt}));
    EXPECT_EQ(office.listed, (std::vector<std::string>{"2"}));
    EXPECT_EQ(count_targets(server.requests(), "post_action=7"), 2u) << "uid 9 is not on the page";

    office.listed = {"4", "5", "6"};
    office.stuck = {"5"};
    // The earlier sends are forgotten so that the count for uid 6 covers this run only.
    server.clear_requests();
    post_office_kinds::PostSend refused{
        .uids = {"4", "5", "6"},
        .page_url = "main.php?post=1",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>()};
    // Item 4 is confirmed. Item 5 is still listed after its send, which ends the run: it is
    // skipped along with 6, and the out of NV text is the error.
    EXPECT_EQ(
        post_office::post_send(rozuz_ovezoz::engine::post_office_ports(ctx()), refused),
        (post_office_kinds::SendOutcome{.sent = 1, .skipped = 2, .error = std::string(post_office::OUT_OF_NV_TEXT)}));
    EXPECT_EQ(count_targets(server.requests(), "itm=6"), 0u) << "the third is not attempted";

    // With a single stuck item no later send follows, so the refusal can only show on a page read
    // after the last one.
    office.listed = {"7"};
    office.stuck = {"7"};
    post_office_kinds::PostSend last{
        .uids = {"7"},
        .page_url = "main.php?post=1",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>()};
    EXPECT_EQ(
        post_office::post_send(rozuz_ovezoz::engine::post_office_ports(ctx()), last),
        (post_office_kinds::SendOutcome{.sent = 0, .skipped = 1, .error = std::string(post_office::OUT_OF_NV_TEXT)}));
}

// An empty list while logged in and a full list while logged out both send nothing, but only the
// first shows a busy period.
TEST_F(Transfers, post_send_of_nothing_opens_and_closes_one_busy_period)
{
    post_office_kinds::PostSend none{
        .uids = {},
        .page_url = "main.php?post=1",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>()};
    EXPECT_EQ(
        post_office::post_send(rozuz_ovezoz::engine::post_office_ports(ctx()), none),
        (post_office_kinds::SendOutcome{.sent = 0, .skipped = 0, .error = std::nullopt}));
    const auto busy = event_texts(std::string(post_office::BULK_BUSY_EVENT));
    // Exactly the opening and the closing; with no items there is no progress to show in between.
    ASSERT_EQ(busy.size(), 2u);
    EXPECT_NE(busy[0].find("\"active\":true"), std::string::npos);
    EXPECT_NE(busy[1].find("\"active\":false"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());

    // Drops the two events of the empty send, so the last check sees only the logged-out one.
    sink->clear();
    ASSERT_TRUE(ctx().proxy_state->cookie_jar->clear());
    post_office_kinds::PostSend out{
        .uids = {"1", "2"},
        .page_url = "main.php?post=1",
        .reply = test_support::unanswered<post_office_kinds::SendOutcome>()};
    EXPECT_EQ(
        post_office::post_send(rozuz_ovezoz::engine::post_office_ports(ctx()), out),
        (post_office_kinds::SendOutcome{.sent = 0, .skipped = 2, .error = std::nullopt}));
    EXPECT_TRUE(event_texts(std::string(post_office::BULK_BUSY_EVENT)).empty());
}

// A clan treasury listing items by uid; a take of a uid in `failing` answers 500.
struct Treasury
{
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, std::string>> items;
    // Checked before the item is removed, so a failed take leaves it in the treasury.
    std::set<std::uint64_t> failing;

    std::string page()
    {
        std::string out = "<html><a href=\"main.php?useaction=clan-action&addid=3\">Вещи</a><table>";
        for (const auto& [uid, name] : items)
        {
            // Each item has a take link of its own with the uid as the last parameter, which lets
            // the handler read the number straight to the end.
            out += "<tr><td><font class=nickname><b>" + name +
                   "</b></font></td><td><a href=\"main.php?get_id=29&useaction=clan-action&addid=3&uid=" +
                   std::to_string(uid) + "\">Взять</a></td></tr>";
        }
        // This row is there on every page and has no take link, so the reader has to get past an
        // item that cannot be taken.
        out += "<tr><td><font class=nickname><b>Шлем</b></font></td><td>занят</td></tr>";
        return out + "</table></html>";
    }
};

TEST_F(Transfers, a_failed_treasury_request_skips_it_and_every_later_item)
{
    Treasury treasury;
    for (std::uint64_t uid = 1; uid <= 5; ++uid)
    {
        treasury.items.emplace_back(uid, "Кольцо " + std::to_string(uid));
    }
    treasury.failing = {3};
    server.on("GET", "/main.php", [&](const RecordedRequest& request) {
        std::lock_guard guard(treasury.lock);
        // A request without a uid only opens the page; one with a uid is a take.
        const auto at = request.target.find("&uid=");
        if (at != std::string::npos)
        {
            const auto uid = std::stoull(request.target.substr(at + 5));
            if (treasury.failing.contains(uid))
            {
                return Reply{.status = 500, .headers = {}, .body = "no"};
            }
            // A taken item leaves the list, so the page that answers the take already shows it
            // gone.
            std::erase_if(treasury.items, [&](const auto& item) { return item.first == uid; });
        }
        return page(treasury.page());
    });
    std::vector<RecordedItem> wanted;
    for (std::uint64_t uid = 1; uid <= 5; ++uid)
    {
        wanted.push_back({.uid = uid, .name = "Кольцо " + std::to_string(uid), .suffix = std::nullopt});
    }
    // Items 1 and 2 go through and the take of 3 gets a 500. The run stops there, so 3, 4 and 5
    // are skipped and reached is false.
    const auto outcome = transfers::run_treasury_transfer(ctx(), wanted, transfers::TreasuryMode::Take, true);
    EXPECT_EQ(outcome.taken, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(outcome.skipped, (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_FALSE(outcome.reached);
    // The later items are reported as skipped without being asked for.
    EXPECT_EQ(count_targets(server.requests(), "uid=4"), 0u);
    const auto busy = event_texts(std::string(transfers::TREASURY_BUSY_EVENT));
    ASSERT_FALSE(busy.empty());
    EXPECT_NE(busy.back().find("\"active\":false"), std::string::npos);
}

TEST_F(Transfers, an_empty_treasury_list_still_reads_the_page_and_reaches_the_end)
{
    Treasury treasury;
    server.on("GET", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(treasury.lock);
        return page(treasury.page());
    });
    common::log::ScopedCapture capture;
    const auto outcome = transfers::run_treasury_transfer(ctx(), {}, transfers::TreasuryMode::Take, false);
    // Nothing was wanted and the treasury page was found, so reached is true although both lists
    // are empty.
    EXPECT_EQ(outcome, (post_office_kinds::TreasuryOutcome{.taken = {}, .skipped = {}, .reached = true}));
    const auto lines = capture.lines();
    // The summary line is written for an empty run too; any_of allows other lines around it.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.find("treasury apply: 0 done / 0 skipped of 0 requested") != std::string::npos;
    }));
    EXPECT_EQ(count_targets(server.requests(), "useaction=clan-action&addid=3"), 1u);

    // Not a treasury page at all: every uid is skipped, nothing is taken.
    server.on("GET", "/main.php", [](const RecordedRequest&) { return page("<html>карта</html>"); });
    // reached tells this apart from a treasury that merely lacks the items: the page has no
    // treasury on it, so both uids are skipped and reached is false.
    const auto early = transfers::run_treasury_transfer(
        ctx(),
        {{.uid = 8, .name = "A", .suffix = std::nullopt}, {.uid = 9, .name = "B", .suffix = std::nullopt}},
        transfers::TreasuryMode::Take,
        false);
    EXPECT_EQ(early, (post_office_kinds::TreasuryOutcome{.taken = {}, .skipped = {8, 9}, .reached = false}));
}

TEST(TreasuryTexts, an_item_shows_its_suffix_in_brackets)
{
    // Without a suffix the name stands alone, with no empty brackets after it.
    EXPECT_EQ(transfers::treasury_display_text({.uid = 1, .name = "Кольцо", .suffix = std::nullopt}), "Кольцо");
    EXPECT_EQ(transfers::treasury_display_text({.uid = 1, .name = "Кольцо", .suffix = "+3"}), "Кольцо (+3)");
}

// Log readers filter on these targets: the runs keep the inventory executors'
// target for their own lines and the queue helpers' target for a refusal.
TEST_F(Transfers, the_runs_log_under_the_targets_their_readers_filter_on)
{
    {
        // The block ends this capture before the session is cleared, so its line does not mix with
        // those of the cases below.
        common::log::ScopedCapture capture;
        EXPECT_EQ(
            transfers::throw_out(ctx(), {}, "main.php?wca=27"),
            (post_office_kinds::ThrowOutcome{.deleted = 0, .skipped = 0}));
        // Compares the full list of lines, so an extra line fails the test just as a changed
        // level, target or text does.
        EXPECT_EQ(
            capture.lines(),
            std::vector<std::string>{"INFO rozuz_ovezoz::action_queue::executors::inventory: throw_out: deleted 0 / "
                                     "skipped 0 of 0 requested"});
    }

    // From here on every run meets the logged-out refusal, which is the single line each case
    // expects.
    ASSERT_TRUE(ctx().proxy_state->cookie_jar->clear());
    const std::vector<RecordedItem> items{{.uid = 3, .name = "Кольцо", .suffix = std::nullopt}};

    struct Case
    {
        std::string_view what;
        // The call is stored and not made here, so that it runs inside the capture opened for its
        // case.
        std::function<void()> run;
        std::string line;
    };

    // The name in the line is the run's log label: a transfer logs as transfer_split, and a
    // treasury run logs as apply or donate depending on its mode.
    const std::vector<Case> cases{
        {"throw out",
         [&] { (void)transfers::throw_out(ctx(), {{.uid = "1", .count = 2}}, "main.php"); },
         "DEBUG rozuz_ovezoz::action_queue::util: throw_out: refused — logged out"},
        {"transfer",
         [&] {
             (void)transfers::transfer_items(
                 ctx(),
                 post_office_kinds::TransferItems{
                     .uid = "500",
                     .recipient = "Боб",
                     .page_url = "main.php?wca=28",
                     .reply = test_support::unanswered<post_office_kinds::SendOutcome>(),
                     .count = 2,
                     .kind = post_office_kinds::TransferKind::Transfer});
         },
         "DEBUG rozuz_ovezoz::action_queue::util: transfer_split: refused — logged out"},
        {"treasury take",
         [&] { (void)transfers::run_treasury_transfer(ctx(), items, transfers::TreasuryMode::Take, false); },
         "DEBUG rozuz_ovezoz::action_queue::util: treasury apply: refused — logged out"},
        {"treasury donation",
         [&] { (void)transfers::run_treasury_transfer(ctx(), items, transfers::TreasuryMode::Donate, false); },
         "DEBUG rozuz_ovezoz::action_queue::util: treasury donate: refused — logged out"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the lines of the earlier ones out of the comparison.
        common::log::ScopedCapture capture;
        c.run();
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line}) << c.what;
    }
    // Covers the whole test: neither the empty throw out nor the four refused runs reached the
    // server.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace

} // namespace transfers_test
