// The mine step, lift and dig over fake ports: canned ajax replies and a
// mine record of its own; no engine and no network.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/mines/actions/executor.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace mine_step_test
{

namespace
{

namespace mine = rozuz_ovezoz::plugins::mines::executor;
namespace ajax = ruzad_ived::plugins::mines::ajax;
namespace parser = ruzad_ived::plugins::mines::parser;
using ruzad_ived::plugins::mines::atlas::MineDir;

struct FakeGame
{
    // The next answers, in order; an unexpected value is a failed request.
    std::vector<std::expected<std::string, std::string>> answers;
    std::vector<std::pair<std::string, std::string>> requests;
    std::vector<parser::MinePage> announced;
    int self_info = 0;
    int reloads = 0;
    int tired = 0;
};

class MineStep : public ::testing::Test
{
protected:
    FakeGame game;
    std::shared_ptr<rozuz_ovezoz::plugins::mines::record::MineRecord> record =
        std::make_shared<rozuz_ovezoz::plugins::mines::record::MineRecord>();

    mine::MineAjaxPorts ports()
    {
        return mine::MineAjaxPorts{
            .url = [](std::string_view path) { return "http://127.0.0.1:1/" + std::string(path); },
            .get = [this](const std::string& url, std::string_view label) -> std::expected<std::string, std::string> {
                game.requests.emplace_back(url, label);
                if (game.answers.empty())
                {
                    return std::unexpected(std::string("no answer left"));
                }
                auto next = game.answers.front();
                game.answers.erase(game.answers.begin());
                return next;
            },
            .mine = record,
            .page_changed = [this](const parser::MinePage& page) { game.announced.push_back(page); },
            .refresh_self_info = [this] { game.self_info += 1; },
            .reload_frame = [this] { game.reloads += 1; },
            .tire = [this] { game.tired += 1; },
        };
    }

    void store_page()
    {
        parser::MinePage page;
        page.pg_id = 7;
        page.buttons = {
            {.id = "b1", .label = "Вверх", .vcode = "old1", .url = {}},
            {.id = "b2", .label = "Копать", .vcode = "old2", .url = {}}};
        page.dir_vcodes = {"o", "o", "o", "o"};
        *rozuz_ovezoz::locks::write_named(record->page, rozuz_ovezoz::plugins::mines::record::MINE_PAGE_SLOT) = page;
    }
};

constexpr std::string_view HEAD = "a@b^x^0@u@d@l@r^";

TEST_F(MineStep, each_reply_kind_comes_back_as_read_only_a_dig_reloads_the_frame_and_a_move_or_dig_tires)
{
    struct Case
    {
        std::string payload;
        std::size_t kind;
        int reloads;
        int tired;
    };

    const Case cases[] = {
        {"MOVE@[[[1,1,0,0,0]]]@12", 0, 0, 1},
        {"SHOWMINE@[]@0", 1, 0, 0},
        {"MAIN@5", 2, 0, 0},
        {"DIGG@@30", 3, 1, 1},
        {"OOPS@ nope", 4, 0, 0},
    };
    for (const Case& c : cases)
    {
        game = FakeGame{};
        game.answers = {std::string(HEAD) + c.payload};
        const auto got = mine::run_mine_ajax(ports(), mine::DIGG_ACTION_TEXT, "v", 7);
        ASSERT_TRUE(got) << c.payload << ": " << got.error();
        EXPECT_EQ(got->reply.index(), c.kind) << c.payload;
        EXPECT_EQ(got->button_vcodes, (std::vector<std::string>{"a", "b"})) << c.payload;
        EXPECT_EQ(game.reloads, c.reloads) << c.payload;
        EXPECT_EQ(game.tired, c.tired) << c.payload;
    }
}

TEST_F(MineStep, a_failed_request_or_a_malformed_reply_is_the_error)
{
    struct Case
    {
        std::expected<std::string, std::string> answer;
        std::string error;
    };

    const Case cases[] = {
        {std::unexpected(std::string("GET failed: refused")), "GET failed: refused"},
        {std::string(HEAD) + "OOPS", "unrecognized mine ajax payload: \"OOPS\""},
        {std::string(HEAD) + "MAIN@70000", "payload secs is not a u16: \"70000\""},
    };
    store_page();
    for (const Case& c : cases)
    {
        game = FakeGame{};
        game.answers = {c.answer};
        const auto got = mine::run_mine_ajax(ports(), mine::step_action_text(MineDir::Up), "v", 7);
        ASSERT_FALSE(got) << c.error;
        EXPECT_EQ(got.error(), c.error);
        EXPECT_TRUE(game.announced.empty()) << "a failed call leaves the page as it was";
        EXPECT_EQ(game.reloads, 0);
    }
    const auto page =
        rozuz_ovezoz::locks::read_named(record->page, rozuz_ovezoz::plugins::mines::record::MINE_PAGE_SLOT);
    EXPECT_EQ((*page)->buttons[0].vcode, "old1");
    EXPECT_EQ(record->steps.load(), 0u);
}

TEST_F(MineStep, the_request_names_the_action_and_keeps_the_vcode_inside_its_pair)
{
    game.answers = {std::string(HEAD) + "MAIN@1", std::string(HEAD) + "MAIN@1"};
    (void)mine::run_mine_ajax(ports(), mine::step_action_text(MineDir::Left), "a&b=c", 42);
    (void)mine::run_mine_ajax(ports(), mine::elevator_action_text(false), "v", 42);
    ASSERT_EQ(game.requests.size(), 2u);
    const auto& [url, label] = game.requests[0];
    EXPECT_TRUE(url.starts_with(
        "http://127.0.0.1:1/gameplay/ajax/mine_ajax.php?action=move&dir=left&pg_id=42&vcode=a%26b%3Dc&r=0."))
        << url;
    EXPECT_EQ(label, "mine action=move&dir=left");
    EXPECT_TRUE(game.requests[1].first.contains("?action=elevdown&pg_id=42&vcode=v&r=")) << game.requests[1].first;
}

TEST_F(MineStep, the_stored_page_takes_the_reply_codes_and_is_announced)
{
    game.answers = {"n1@n2@n3^x^0@U@D@L@R^MAIN@5"};
    (void)mine::run_mine_ajax(ports(), mine::DIGG_ACTION_TEXT, "v", 7);
    EXPECT_TRUE(game.announced.empty()) << "no page stored yet: nothing to announce";

    store_page();
    game.answers = {"n1@n2@n3^x^0@U@D@L@R^MAIN@5"};
    (void)mine::run_mine_ajax(ports(), mine::DIGG_ACTION_TEXT, "v", 7);
    ASSERT_EQ(game.announced.size(), 1u);
    const parser::MinePage& page = game.announced[0];
    ASSERT_EQ(page.buttons.size(), 2u) << "extra codes have no button to go to";
    EXPECT_EQ(page.buttons[0].vcode, "n1");
    EXPECT_EQ(page.buttons[1].vcode, "n2");
    EXPECT_EQ(page.buttons[0].url, parser::mine_button_link("b1", "n1"));
    EXPECT_EQ(page.dir_vcodes, (std::array<std::string, 4>{"U", "D", "L", "R"}));
    const auto stored =
        rozuz_ovezoz::locks::read_named(record->page, rozuz_ovezoz::plugins::mines::record::MINE_PAGE_SLOT);
    EXPECT_EQ(**stored, page);
}

TEST_F(MineStep, every_fifth_step_or_dig_refreshes_the_own_info)
{
    for (int i = 0; i < 4; ++i)
    {
        game.answers.emplace_back(std::string(HEAD) + "MOVE@[]@0");
        game.answers.emplace_back(std::string(HEAD) + "MAIN@0");
    }
    game.answers.emplace_back(std::string(HEAD) + "DIGG@@3");
    for (std::size_t i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(mine::run_mine_ajax(ports(), mine::step_action_text(MineDir::Down), "v", 1)) << i;
        EXPECT_EQ(game.self_info, 0) << "after " << i + 1 << " replies, " << record->steps.load() << " counted";
    }
    EXPECT_EQ(record->steps.load(), 4u) << "a main page reply is no step";
    ASSERT_TRUE(mine::run_mine_ajax(ports(), mine::DIGG_ACTION_TEXT, "v", 1));
    EXPECT_EQ(record->steps.load(), 5u);
    EXPECT_EQ(game.self_info, 1);
}

} // namespace

} // namespace mine_step_test
