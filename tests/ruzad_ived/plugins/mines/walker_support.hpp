#pragma once

// Pages and replies for the mine walker tests, built from an atlas level the
// way the game would show them, and a readable form of effect lists.

#include <string>
#include <vector>

#include "common/debug_text.hpp"
#include "ruzad_ived/plugins/mines/ajax.hpp"
#include "ruzad_ived/plugins/mines/ascii_level.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"

namespace mine_test
{

namespace ajax = ruzad_ived::plugins::mines::ajax;
namespace driver = ruzad_ived::plugins::mines::driver;

inline constexpr std::uint64_t PG_ID = 7;

struct PageOptions
{
    std::uint16_t cooldown = 0;
    std::array<std::string, 4> dirs = {"u", "d", "l", "r"};
    std::string elevup{};
    std::string elevdown{};
    std::string digg{};
};

// The page's buttons stand in this order: "inf", "elevup", "elevdown", "digg".
inline parser::MinePage page_at(const atlas::MineLevel& level, std::uint8_t x, std::uint8_t y, PageOptions options = {})
{
    parser::MinePage page;
    page.pg_id = PG_ID;
    page.x = x;
    page.y = y;
    page.level = level.level;
    page.mine_id = level.mine_id;
    page.cooldown_sec = options.cooldown;
    page.mine_name = level.mine_name;
    page.dir_vcodes = options.dirs;
    page.buttons = {
        parser::make_mine_page_button("inf", "Инфо", "i"),
        parser::make_mine_page_button("elevup", "Вверх", options.elevup),
        parser::make_mine_page_button("elevdown", "Вниз", options.elevdown),
        parser::make_mine_page_button("digg", "Начать добычу", options.digg),
    };
    page.tunnels = window_at(level, x, y);
    return page;
}

// A reply with the button vcodes in the page's button order.
inline ajax::MineAjaxOutcome outcome(ajax::MineAjaxReply reply, std::vector<std::string> buttons = {"i", "", "", ""})
{
    return ajax::MineAjaxOutcome{
        .button_vcodes = std::move(buttons),
        .dir_vcodes = {"u", "d", "l", "r"},
        .reply = std::move(reply)};
}

inline driver::MineEvent done(ajax::MineAjaxReply reply, std::vector<std::string> buttons = {"i", "", "", ""})
{
    return driver::event::ActionDone{outcome(std::move(reply), std::move(buttons))};
}

inline driver::MineEvent moved(const atlas::MineLevel& level, std::uint8_t x, std::uint8_t y, std::uint16_t secs = 0)
{
    return done(ajax::Move{window_at(level, x, y), secs});
}

inline driver::MineEvent refused(std::string message)
{
    return done(ajax::Error{std::move(message)});
}

inline std::string text(const driver::MineEffects& effects)
{
    return common::debug_text::value(effects);
}

inline std::string text(const driver::MinePhase& phase)
{
    return driver::value(phase);
}

} // namespace mine_test
