/*
 * Runs the mine's moves, lift rides and digs as single ajax calls, and puts a pickaxe or torch in
 * hand through the inventory. An ajax call builds its path from the action text, sends it, parses
 * the reply, renews the codes of the stored mine page under its lock, and then fires the hooks of
 * its ports. The equip goes the other way round: the inventory is worked first, the tool is
 * booked, and a page request leads back to the mine. Both report failures as values that carry a
 * text, and leave through early returns, so the order of the steps decides what has already taken
 * effect.
 */
#include "rozuz_ovezoz/plugins/mines/actions/executor.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/executor_tool.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/mines/ajax.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace rozuz_ovezoz::plugins::mines::executor
{

namespace
{

namespace mine_ajax = ruzad_ived::plugins::mines::ajax;
namespace mine_parser = ruzad_ived::plugins::mines::parser;
using ruzad_ived::plugins::mines::atlas::MineDir;

// Tested against the running count of moves and digs, so the info is read at 5, 10, 15 and so on.
constexpr std::uint32_t SELF_INFO_EVERY = 5;
// Handed to the retrying GET of the way back after an equip; a mine ajax call makes one GET only.
constexpr std::uint32_t RETURN_ATTEMPTS = 3;

// What differs between the two tools; the rest of the equip is common to both.
struct ToolKind
{
    // Names the request and the log line; the views point at string literals, so they stay valid.
    std::string_view label;
    // Put into the failure texts that the sender receives.
    std::string_view word;
    // Selects the inventory category in which the names are looked up.
    std::uint8_t wca;
};

// Every value but Pickaxe takes the torch branch, so a further tool needs a branch of its own
// here.
ToolKind tool_kind(executor_tool::MineTool tool)
{
    return tool == executor_tool::MineTool::Pickaxe ? ToolKind{"mine-pickaxe", "pickaxe", 3}
                                                    : ToolKind{"mine-torch", "torch", 4};
}

// The page's buttons take the reply's codes by position, its moves the four
// new direction codes.
void refresh_page_codes(mine_parser::MinePage& page, const mine_ajax::MineAjaxOutcome& reply)
{
    // The shorter list sets the limit: with 5 buttons and 3 codes the first three are renewed and
    // the last two keep their old codes.
    const std::size_t count = std::min(page.buttons.size(), reply.button_vcodes.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        auto& button = page.buttons[i];
        button.vcode = reply.button_vcodes[i];
        // The link is built from the code, so it must be made again after the code changes or it
        // would still carry the old one.
        button.url = mine_parser::mine_button_link(button.id, button.vcode);
    }
    page.dir_vcodes = reply.dir_vcodes;
}

} // namespace

std::string step_action_text(MineDir dir)
{
    // Indexed by the value of the enum, so the order of the names must follow that of MineDir.
    static constexpr std::string_view NAMES[] = {"up", "down", "left", "right"};
    // The mask keeps the index within the four names: 2 gives "left", and a stray 5 would give 1,
    // "down".
    return "action=move&dir=" + std::string(NAMES[static_cast<std::size_t>(dir) & 3U]);
}

std::string elevator_action_text(bool up)
{
    return up ? "action=elevup" : "action=elevdown";
}

// The action text goes in unencoded because it is already a query pair or two: "action=elevup"
// with page id 7 gives "?action=elevup&pg_id=7&vcode=" and so on.
std::string mine_ajax_path(
    std::string_view action_text,
    std::uint64_t pg_id,
    std::string_view vcode,
    std::string_view cache_buster)
{
    return fmt::format(
        "{}?{}&pg_id={}&vcode={}&r={}",
        MINE_AJAX_PATH,
        action_text,
        pg_id,
        common::percent::percent_encode(vcode),
        cache_buster);
}

kinds::MineAjaxResult run_mine_ajax(
    const MineAjaxPorts& ports,
    std::string_view action_text,
    std::string_view vcode,
    std::uint64_t pg_id)
{
    const std::string url =
        ports.url(mine_ajax_path(action_text, pg_id, vcode, action_queue::util::cache_buster_value()));
    // The log line gets the URL through redact_vcode, while the request below uses it whole.
    common::log::debug(LOG_TARGET, "mine: request {} url={}", action_text, action_queue::util::redact_vcode(url));
    const std::string label = "mine " + std::string(action_text);
    auto body = ports.get(url, label);
    // A failed request returns before anything is touched: the stored page, the tiredness and the
    // count stay as they were.
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    auto reply = mine_ajax::parse_mine_ajax(*body);
    if (!reply)
    {
        common::log::warn(
            LOG_TARGET,
            "mine: {} response malformed: {} ({} bytes): {}",
            action_text,
            reply.error(),
            body->size(),
            action_queue::util::body_preview(*body));
        return std::unexpected(std::move(reply.error()));
    }
    common::log::debug(LOG_TARGET, "mine: {} OK ({})", action_text, mine_ajax::value(reply->reply));
    // The page is copied out while the lock is held, so that page_changed below runs after the
    // slot is released and works on a stable page.
    std::optional<mine_parser::MinePage> copy;
    {
        auto slot = rozuz_ovezoz::plugins::mines::record::lock_mine_page(*ports.mine);
        // With no page stored there is nothing to renew or announce, but the move or dig is still
        // counted below.
        if (slot->has_value())
        {
            refresh_page_codes(**slot, *reply);
            copy = **slot;
        }
    }
    if (copy)
    {
        ports.page_changed(*copy);
    }
    // The kind of the reply decides here, not the action asked for; replies other than Move and
    // Digg neither tire nor count.
    const bool counted =
        std::holds_alternative<mine_ajax::Move>(reply->reply) || std::holds_alternative<mine_ajax::Digg>(reply->reply);
    if (counted)
    {
        // The only hook that may be left unset; the others are called without a test and must be
        // filled in.
        if (ports.tire)
        {
            ports.tire();
        }
        // fetch_add gives the value before the addition, hence the + 1: an old value of 4 makes
        // this the fifth, and 5 % 5 == 0 triggers the refresh. The counter lives in the shared
        // record, so it runs on from call to call.
        const std::uint32_t count = ports.mine->steps.fetch_add(1) + 1;
        if (count % SELF_INFO_EVERY == 0)
        {
            ports.refresh_self_info();
        }
    }
    if (std::holds_alternative<mine_ajax::Digg>(reply->reply))
    {
        ports.reload_frame();
    }
    // Moved out last, since the tests above still read the reply.
    return std::move(*reply);
}

} // namespace rozuz_ovezoz::plugins::mines::executor

namespace rozuz_ovezoz::plugins::mines::executor_tool
{

// The equip shares the file's helpers with the ajax executor.
using namespace rozuz_ovezoz::plugins::mines::executor;

kinds::MineToolOutcome run_mine_tool_equip(
    const action_queue::executors::session::SessionPorts& ports,
    std::span<const std::string> names,
    executor_tool::MineTool tool,
    const executor_tool::BookTool& book)
{
    const ToolKind kind = tool_kind(tool);
    const action_queue::executors::session::EquipResult result = action_queue::executors::session::equip_by_names(
        ports,
        action_queue::executors::session::EquipRequest{
            .label = kind.label,
            .names = names,
            .excluded = {},
            .category = ruzad_ived::page::InventoryCategory::wca(kind.wca),
        });
    // Null for every outcome but success; it points into result, which therefore has to live to
    // the end of the function.
    const auto* ok = std::get_if<action_queue::executors::session::EquipOk>(&result.outcome);
    // A tool that did not go on leaves the character in the inventory,
    // where the mine answers nothing; the way back shows the mine again.
    // A battle page stays as it is.
    const bool stays = ok != nullptr && !result.unconfirmed;
    // What this return yields is not looked at: the sender is told about the equip itself.
    if (!stays && !std::holds_alternative<action_queue::executors::session::EquipInterrupted>(result.outcome) &&
        result.return_link)
    {
        action_queue::executors::session::return_to_location(ports, kind.label, *result.return_link);
    }
    if (ok == nullptr)
    {
        return std::visit(
            [&]<class T>(const T& got) -> kinds::MineToolOutcome {
                (void)got;
                // The visitor is compiled for every alternative, EquipOk included, but ok is null
                // here, so a success never reaches the last branch.
                if constexpr (std::is_same_v<T, action_queue::executors::session::EquipNotFound>)
                {
                    return kinds::MineToolNotFound{};
                }
                else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipInterrupted>)
                {
                    return kinds::MineToolInterrupted{};
                }
                else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipServerReject>)
                {
                    return kinds::MineToolFailed{std::string(kind.word) + " equip rejected: " + got.message};
                }
                else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipFailed>)
                {
                    return kinds::MineToolFailed{std::string(kind.word) + " equip failed: " + got.reason};
                }
                else
                {
                    return kinds::MineToolFailed{std::string(kind.word) + " equip failed"};
                }
            },
            result.outcome);
    }
    // The game ignored the equip: the sender learns it as a failure.
    if (result.unconfirmed)
    {
        return kinds::MineToolFailed{std::string(kind.word) + " equip not confirmed by the paper doll"};
    }
    common::log::debug(LOG_TARGET, "{}: equipped {} {}", kind.label, kind.word, ok->equipped);
    // Booked before the way back: a failed return leaves the tool in hand.
    if (ok->uid && book)
    {
        // Skipped when the equip gave no uid or no book function was passed; the equip goes on
        // either way.
        book(tool, ok->equipped, *ok->uid);
    }
    // From here on a failure concerns the way back only: the tool is already equipped and, where
    // possible, booked.
    if (!result.return_link || !action_queue::util::safe_page_link(*result.return_link))
    {
        return kinds::MineToolFailed{"no return-to-mine link after equipping the " + std::string(kind.word)};
    }
    std::string link = *result.return_link;
    // Strips all leading slashes, so "//a/b" becomes "a/b", a relative path in the form of
    // MINE_AJAX_PATH; the copy is needed because result is const.
    while (link.starts_with('/'))
    {
        link.erase(0, 1);
    }
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, link);
    auto body = action_queue::util::get_body_retrying(ports.game, url, kind.label, RETURN_ATTEMPTS);
    if (!body)
    {
        return kinds::MineToolFailed{std::move(body.error())};
    }
    // A body that arrived is not enough: it must parse as a mine page, or the equip is reported as
    // failed.
    auto page = mine_parser::parse_mine_page(*body);
    if (!page)
    {
        return kinds::MineToolFailed{"return-to-mine response was not a Mine page: " + page.error().text()};
    }
    // The hook gets the page before the sender gets its answer, so success is told only after the
    // new page was handed over.
    ports.mine_page(std::move(*page));
    return kinds::MineToolEquipped{};
}

} // namespace rozuz_ovezoz::plugins::mines::executor_tool
