// The use of one item over fake ports: the requests it would make are kept
// and answered by the test; no engine and no network.

#include "rozuz_ovezoz/plugins/inventory/actions/executor_item_use.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace item_use_test
{

namespace
{

namespace item_use = rozuz_ovezoz::plugins::inventory::executor_item_use;
using ruzad_ived::plugins::inventory::page::inventory_use::ItemUseWire;

// One request as a port received it. Link and body share one field, so a single comparison covers
// method, content and label for both routes.
struct Sent
{
    std::string method;
    std::string what; // the link, or the posted body
    std::string label;

    bool operator==(const Sent&) const = default;
};

// Stands in for the session: it keeps each request in the order sent and answers with a fixed
// page, or with the failure text when one is set.
struct FakeSession
{
    std::optional<std::string> nick = "Мастер Боб";
    std::optional<std::string> failure;
    std::vector<Sent> sent;

    // The ports hold a pointer to this object, so the session has to stay alive and in place while
    // they are used.
    item_use::ItemUsePorts ports()
    {
        // Reads the failure when a request is made, not when the ports are built.
        auto answer = [this]() -> std::expected<std::string, std::string> {
            if (failure)
            {
                return std::unexpected(*failure);
            }
            return std::string("answer page");
        };
        return item_use::ItemUsePorts{
            .get_link =
                [this, answer](std::string_view link, std::string_view label) {
                    // Recorded before the answer is chosen, so a request that fails is still
                    // counted.
                    sent.push_back({"GET", std::string(link), std::string(label)});
                    return answer();
                },
            .post_main_php =
                [this, answer](std::string_view body, std::string_view tag) {
                    sent.push_back({"POST", std::string(body), std::string(tag)});
                    return answer();
                },
            .own_nick = [this] { return nick; },
        };
    }
};

TEST(ItemUse, each_row_shape_goes_out_as_its_own_request)
{
    struct Case
    {
        const char* name;
        ItemUseWire wire;
        Sent sent;
    };

    // The nick goes out in windows-1251, one byte a letter: «М» is %CC, «а» is %E0, and the blank
    // becomes a plus. The "&" inside the vcode becomes %26, so it cannot start a new field.
    const Case cases[] = {
        {"the row's link",
         {ItemUseWire::SelfGet{"main.php?useaction=1&uid=5&vcode=v"}},
         {"GET", "main.php?useaction=1&uid=5&vcode=v", "bliss-use"}},
        {"a reform scroll",
         {ItemUseWire::Magicreform{"7", "a&b"}},
         {"POST",
          "post_id=46&magicrestart=1&magicreuid=7&vcode=a%26b&fornickname=%CC%E0%F1%F2%E5%F0+%C1%EE%E1",
          "bliss magicreform"}},
        {"an ability scroll",
         {ItemUseWire::AbilSvitok{"8", "m", "c", "v"}},
         {"POST", "post_id=44&uid=8&mid=m&curs=c&vcode=v&fnick=%CC%E0%F1%F2%E5%F0+%C1%EE%E1", "bliss abil_svitok"}},
    };
    for (const Case& c : cases)
    {
        // A new session for each row, so the comparison also proves that exactly one request went
        // out.
        FakeSession session;
        const auto answer = item_use::use_item_wire(session.ports(), "bliss", c.wire);
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        EXPECT_EQ(*answer, "answer page") << c.name;
        EXPECT_EQ(session.sent, (std::vector<Sent>{c.sent})) << c.name;
    }
}

TEST(ItemUse, the_w28_form_carries_the_nick_among_its_values)
{
    FakeSession session;
    // The values are not given in the order they are sent: the number 4, last here, becomes wsubid
    // and stands before wsolid, which takes "s3".
    ASSERT_TRUE(item_use::use_item_wire(session.ports(), "elixir", {ItemUseWire::W28Form{"v1", "u2", "s3", 4}}));
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].label, "elixir w28_form");
    const std::string& body = session.sent[0].what;
    EXPECT_TRUE(body.starts_with("post_id=25&vcode=v1&wuid=u2&wsubid=4&wsolid=s3&")) << body;
    EXPECT_TRUE(body.contains("&pnick=%CC%E0%F1%F2%E5%F0+%C1%EE%E1&")) << body;
}

TEST(ItemUse, a_form_use_without_a_nick_sends_nothing_and_the_link_needs_none)
{
    // A missing nick and an empty one are refused alike.
    for (const std::optional<std::string>& nick : {std::optional<std::string>(), std::optional<std::string>("")})
    {
        FakeSession session;
        session.nick = nick;
        const auto answer = item_use::use_item_wire(session.ports(), "bliss", {ItemUseWire::Magicreform{"7", "v"}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "bliss: no logged-in nick for magicreform self-use");
        EXPECT_TRUE(session.sent.empty());

        // Uses the same session as the refused form, so a count of one shows that the link was
        // sent and the form was not.
        EXPECT_TRUE(item_use::use_item_wire(session.ports(), "bliss", {ItemUseWire::SelfGet{"main.php?x=1"}}));
        EXPECT_EQ(session.sent.size(), 1u);
    }
}

TEST(ItemUse, a_failed_request_answers_its_text)
{
    FakeSession session;
    // The default nick is kept, so the form passes the nick check and reaches the failing port.
    session.failure = "GET failed: connection refused";
    for (const ItemUseWire& wire :
         {ItemUseWire{ItemUseWire::SelfGet{"main.php?x=1"}}, ItemUseWire{ItemUseWire::AbilSvitok{"8", "m", "c", "v"}}})
    {
        const auto answer = item_use::use_item_wire(session.ports(), "use", wire);
        ASSERT_FALSE(answer);
        // The port's text comes back unchanged, without the label in front.
        EXPECT_EQ(answer.error(), "GET failed: connection refused");
    }
    // One request for each of the two shapes: a failure is not tried again.
    EXPECT_EQ(session.sent.size(), 2u);
}

} // namespace

} // namespace item_use_test
