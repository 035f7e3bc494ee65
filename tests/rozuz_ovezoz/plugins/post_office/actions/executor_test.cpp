// The post office send over fake ports: a fake office page, a fake pause and
// a recording sink; no engine and no network.

#include "rozuz_ovezoz/plugins/post_office/actions/executor.hpp"

#include <algorithm>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "runtime/oneshot.hpp"

namespace post_office_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace post_office = rozuz_ovezoz::plugins::post_office::executor;

// Lists a form per uid; a send of a uid takes it off the list unless it is
// stuck (the character is out of NV). Page fetches in `failing` fail once each.
struct FakeOffice
{
    std::vector<std::string> listed;
    std::set<std::string> stuck;
    // Numbers count requests from 1, pages and sends alike: {3} fails the third get, whichever
    // link it carries.
    std::set<std::size_t> failing;
    std::vector<std::string> links;
    bool logged_in = true;
    // The number of the pause that answers false; left empty, no pause stops the run.
    std::optional<std::size_t> stop_after_pause;
    std::size_t pauses = 0;

    std::string page() const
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

    std::expected<std::string, std::string> get(std::string_view link)
    {
        // Recorded before the failure check, so a refused request still counts in links and its
        // size is this request's number.
        links.emplace_back(link);
        // erase reports how many numbers it removed, which tests and uses up the failure in one
        // step. It returns before the list is touched, so a refused send leaves its item listed.
        if (failing.erase(links.size()) > 0)
        {
            return std::unexpected(std::string("GET failed: refused"));
        }
        const auto at = link.find("itm=");
        if (link.find("post_action=7") != std::string_view::npos && at != std::string_view::npos)
        {
            // When itm is the last parameter, find gives npos and the count stays huge; substr
            // then clamps it to the end of the link.
            const std::string uid(link.substr(at + 4, link.find('&', at) - at - 4));
            if (!stuck.contains(uid))
            {
                std::erase(listed, uid);
            }
        }
        // A send is answered with the list as it stands after the send, in the same cp1251 bytes
        // as a plain page.
        return common::cp1251::encode(page());
    }

    std::size_t sends() const
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(links, [](const std::string& link) { return link.contains("post_action=7"); }));
    }
};

class PostOffice : public ::testing::Test
{
protected:
    FakeOffice office;
    // Shared with the busy port built in ports(), so a test can read the events after the send has
    // returned.
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();

    // The callbacks hold this, not copies, so changes to office show through at once and the ports
    // must not outlive the fixture. Each call gets fresh excursion slots.
    post_office::PostOfficePorts ports()
    {
        return post_office::PostOfficePorts{
            .logged_in = [this] { return office.logged_in; },
            .get_link = [this](std::string_view link, std::string_view) { return office.get(link); },
            .pause =
                [this] {
                    office.pauses += 1;
                    // The counter goes up first: with stop_after_pause = 1 the first pause
                    // compares 1 < 1 and answers false.
                    return !office.stop_after_pause || office.pauses < *office.stop_after_pause;
                },
            .busy = {.sink = sink, .slots = std::make_shared<aq::excursion::ExcursionSlots>()},
        };
    }

    post_office_kinds::SendOutcome send(std::vector<std::string> uids)
    {
        // Tests read the outcome from the return value of post_send; the reply only fills its
        // field.
        post_office_kinds::PostSend action{
            .uids = std::move(uids),
            .page_url = "main.php?post=1",
            .reply = rt::oneshot<post_office_kinds::SendOutcome>().first};
        return post_office::post_send(ports(), action);
    }
};

// Uid 9 has no form, so it costs a skip and no request, and the run still goes on to 3.
TEST_F(PostOffice, each_send_counts_once_the_next_page_no_longer_lists_it)
{
    office.listed = {"1", "2", "3"};
    EXPECT_EQ(send({"1", "9", "3"}), (post_office_kinds::SendOutcome{.sent = 2, .skipped = 1, .error = std::nullopt}));
    EXPECT_EQ(office.listed, (std::vector<std::string>{"2"}));
    EXPECT_EQ(office.sends(), 2u) << "uid 9 is not on the page";
    EXPECT_EQ(office.links.front(), "main.php?post=1");
    EXPECT_EQ(office.links.back(), "main.php?post=1") << "the last send is checked on a page of its own";
}

TEST_F(PostOffice, an_item_still_listed_after_its_send_stops_with_the_out_of_nv_text)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> listed;
        std::set<std::string> stuck;
        std::vector<std::string> uids;
        post_office_kinds::SendOutcome outcome;
        std::size_t sends;
    };

    const std::string nv(post_office::OUT_OF_NV_TEXT);
    // The stuck item is counted as skipped together with those after it: 4 goes, 5 stays listed, 6
    // is left alone, which makes 1 sent and 2 skipped.
    const Case cases[] = {
        {"the second of three", {"4", "5", "6"}, {"5"}, {"4", "5", "6"}, {.sent = 1, .skipped = 2, .error = nv}, 2},
        {"the only one", {"7"}, {"7"}, {"7"}, {.sent = 0, .skipped = 1, .error = nv}, 1},
        {"the first", {"1", "2"}, {"1"}, {"1", "2"}, {.sent = 0, .skipped = 2, .error = nv}, 1},
    };
    for (const Case& c : cases)
    {
        // A fresh office also empties links; otherwise sends() would add up over the cases.
        office = FakeOffice{};
        office.listed = c.listed;
        office.stuck = c.stuck;
        EXPECT_EQ(send(c.uids), c.outcome) << c.name;
        EXPECT_EQ(office.sends(), c.sends) << c.name << ": nothing after the stuck item is attempted";
    }
}

TEST_F(PostOffice, a_failed_request_costs_its_item_and_the_send_goes_on)
{
    struct Case
    {
        const char* name;
        std::size_t failing;
        post_office_kinds::SendOutcome outcome;
        std::vector<std::string> left;
    };

    // The left column shows what the office really holds, which can differ from the outcome. In
    // the first case item 1 has gone from the list although it is reported as skipped, because
    // only a confirmed send counts as sent.
    const Case cases[] = {
        // Page, send of 1, the page that would confirm 1 fails: 1 went
        // unconfirmed and 2 is skipped for want of a page.
        {"a page", 3, {.sent = 0, .skipped = 2, .error = std::nullopt}, {"2"}},
        // Page, send of 1, page (1 confirmed), the send of 2 fails.
        {"a send", 4, {.sent = 1, .skipped = 1, .error = std::nullopt}, {"2"}},
    };
    for (const Case& c : cases)
    {
        office = FakeOffice{};
        office.listed = {"1", "2"};
        office.failing = {c.failing};
        EXPECT_EQ(send({"1", "2"}), c.outcome) << c.name;
        EXPECT_EQ(office.listed, c.left) << c.name;
    }
}

TEST_F(PostOffice, a_stop_during_the_pause_ends_the_send_without_a_check)
{
    office.listed = {"1", "2", "3"};
    office.stop_after_pause = 1;
    // The office has taken item 1 off its list by now, but no page confirmed it, so all three
    // count as skipped. A stop sets no error text.
    EXPECT_EQ(send({"1", "2", "3"}), (post_office_kinds::SendOutcome{.sent = 0, .skipped = 3, .error = std::nullopt}));
    EXPECT_EQ(office.links.size(), 2u) << "one page and one send, then nothing";
}

TEST_F(PostOffice, logged_out_refuses_without_a_request_or_a_busy_period)
{
    office.logged_in = false;
    office.listed = {"1"};
    EXPECT_EQ(send({"1", "2"}), (post_office_kinds::SendOutcome{.sent = 0, .skipped = 2, .error = std::nullopt}));
    EXPECT_TRUE(office.links.empty());
    EXPECT_TRUE(sink->events().empty());
}

// The payloads are JSON text, so the checks look for fragments and do not depend on the order of
// the fields.
TEST_F(PostOffice, the_busy_period_shows_each_item_and_closes_once)
{
    office.listed = {"1", "2"};
    (void)send({"1", "2"});
    const auto busy = sink->payloads(post_office::BULK_BUSY_EVENT);
    // At least an opening, one payload for each of the two items and a closing.
    ASSERT_GE(busy.size(), 4u);
    EXPECT_NE(busy.front().find("\"active\":true"), std::string::npos);
    EXPECT_NE(busy.front().find("\"count\":2"), std::string::npos);
    auto shown = [&](const std::string& item) {
        return std::ranges::find_if(busy, [&](const std::string& p) {
            return p.contains("\"item\":\"" + item + "\"");
        });
    };
    // find_if gives end for an item that was not shown; these asserts must come before the
    // dereferences below.
    ASSERT_NE(shown("Вещь 1"), busy.end());
    ASSERT_NE(shown("Вещь 2"), busy.end());
    // used is the number of items done before the one shown: 0 for the first, 1 for the second.
    EXPECT_NE(shown("Вещь 1")->find("\"used\":0"), std::string::npos);
    EXPECT_NE(shown("Вещь 2")->find("\"used\":1"), std::string::npos);
    EXPECT_NE(busy.back().find("\"active\":false"), std::string::npos);
    EXPECT_EQ(std::ranges::count_if(busy, [](const std::string& p) { return p.contains("\"active\":false"); }), 1);
}

} // namespace

} // namespace post_office_test
