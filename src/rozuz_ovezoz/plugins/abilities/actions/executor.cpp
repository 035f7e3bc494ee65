/*
 * Uses one of five character abilities through the game's abilities page, and writes the text
 * report of a consumable probe. A use passes its guards, opens the page, sends the request the
 * parser found there, judges the answer and then goes back to the main page. A probe looks the id
 * up in the catalog, opens the matching inventory category and resolves how the item would be
 * used, but sends no use request. Both work through the ports they are handed and keep no state of
 * their own between calls.
 */
#include "rozuz_ovezoz/plugins/abilities/actions/executor.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/abilities/abilities.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace rozuz_ovezoz::plugins::abilities::executor
{

// The position is the ability index. use_ability casts the same index to abil::AbilityKind, so the
// order here must stay in step with that enum. Index 0 is also judged by a rule of its own in
// judge_ability_answer.
const std::array<std::string_view, ABILITY_COUNT> ABILITY_NAMES = {
    "Бонус Ветерана",
    "Благословение ангела",
    "Темное проклятие",
    "Берсеркер",
    "Искажающий туман",
};

namespace
{

namespace abil = ruzad_ived::plugins::abilities;
namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
namespace text = ruzad_ived::page::text;
using plugins::inventory::executor_items::LOG_TARGET;

constexpr std::string_view LABEL = "ability";
constexpr std::string_view PROBE_TAG = "timers-probe";

// Joins base and path with a slash, so the path is given without a leading one: "main.php" becomes
// base + "/main.php".
std::string main_url(const upstream::hosts::UpstreamHosts& hosts, std::string_view path)
{
    return upstream::hosts::upstream_main_base(hosts) + "/" + std::string(path);
}

// Back to the game page after the abilities page; a failure is only logged.
void return_to_game(const AbilityPorts& ports)
{
    auto body = action_queue::util::get_body_retrying(
        ports.session.game,
        main_url(*ports.session.game.hosts, "main.php"),
        LABEL,
        3);
    // The caller has already settled its outcome by now, so a failure here must not replace it.
    // Only a body that was really fetched reaches record_landing.
    if (!body)
    {
        common::log::warn(
            action_queue::executors::session::LOG_TARGET,
            "{}: return-to-game fetch failed: {}",
            LABEL,
            body.error());
        return;
    }
    action_queue::executors::session::record_landing(ports.session, LABEL, *body);
}

std::string_view wire_description(consumables::ConsumableWire::Kind kind)
{
    using Kind = consumables::ConsumableWire::Kind;
    switch (kind)
    {
        case Kind::SelfGet:
            return "SelfGet (confirm+location GET; Еда/Эликсиры shape)";
        case Kind::Magicreform:
            return "Magicreform (self-POST; Зелья shape)";
        case Kind::AbilSvitok:
            return "AbilSvitok (self-filled targeted POST; alignment-scroll shape)";
        case Kind::W28Form:
            return "W28Form (self-filled «На кого:» POST; w28_form popup shape)";
    }
    // Reached only by a value outside the cases above; the wire field of the report is then empty.
    return "";
}

// Describes the resolved request without revealing its vcode. A link carries the code inside the
// url and goes through redact_vcode, while the form shapes print a fixed placeholder in its place.
std::string found_use_text(const use_page::ItemUseWire& wire)
{
    using W = use_page::ItemUseWire;
    if (const auto* get = std::get_if<W::SelfGet>(&wire.shape))
    {
        return "DirectUrl GET: " + action_queue::util::redact_vcode(get->url);
    }
    if (const auto* form = std::get_if<W::AbilSvitok>(&wire.shape))
    {
        return fmt::format("AbilSvitok POST: uid={} mid={} curs={} vcode=<redacted>", form->uid, form->mid, form->curs);
    }
    if (const auto* form = std::get_if<W::W28Form>(&wire.shape))
    {
        return fmt::format(
            "W28Form POST: wuid={} wsubid={} wsolid={} vcode=<redacted>",
            form->wuid,
            form->wsubid,
            form->wsolid);
    }
    // The last shape is taken without a test: std::get throws for any other alternative, so a new
    // wire shape needs its own branch above this line.
    return fmt::format("Magicreform POST: uid={} vcode=<redacted>", std::get<W::Magicreform>(wire.shape).uid);
}

// Counts matches that do not overlap, because the search resumes behind the whole needle: "aa" in
// "aaaa" gives 2. The needle must not be empty, or the search would find the same position
// forever.
std::size_t occurrences(std::string_view page, std::string_view needle)
{
    std::size_t n = 0;
    for (auto at = page.find(needle); at != std::string_view::npos; at = page.find(needle, at + needle.size()))
    {
        ++n;
    }
    return n;
}

} // namespace

// Expects text already decoded to UTF-8, since it is compared with the literals below. An index of
// ABILITY_COUNT or more makes at() throw; use_ability rejects such an index before it gets here.
std::optional<action_queue::executors::items_kinds::AbilityOutcome> judge_ability_answer(
    std::uint8_t index,
    std::string_view answer,
    std::string_view nick)
{
    const std::string_view name = ABILITY_NAMES.at(index);
    // Ability 0 is not judged by a phrase. It counts as applied when the answer is the abilities
    // page and the parser now finds the ability unavailable there. If it is still usable, or the
    // marker is absent, the result is none, which use_ability reports as a failure.
    if (index == 0)
    {
        if (answer.find(abil::PAGE_MARKER) != std::string_view::npos &&
            std::holds_alternative<abil::UseUnavailable>(
                abil::parse_abilities_page(abil::AbilityKind::Veteran, abil::read_abilities_page(answer), nick)))
        {
            common::log::info(LOG_TARGET, "ability: «{}» — все прошло удачно", name);
            return action_queue::executors::items_kinds::AbilityApplied{};
        }
        return std::nullopt;
    }
    if (answer.find("Все прошло удачно") != std::string_view::npos)
    {
        common::log::info(LOG_TARGET, "ability: «{}» — все прошло удачно", name);
        return action_queue::executors::items_kinds::AbilityApplied{};
    }
    // A miss is an outcome of its own and not a failure: the request was accepted but the ability
    // did not take effect.
    if (answer.find("Неудачная попытка при использовании абилити") != std::string_view::npos)
    {
        common::log::info(LOG_TARGET, "ability: «{}» — неудачная попытка (шанс срабатывания)", name);
        return action_queue::executors::items_kinds::AbilityMissed{};
    }
    if (answer.find("Нельзя наложить заклинание повторно") != std::string_view::npos)
    {
        common::log::info(LOG_TARGET, "ability: «{}» — эффект уже наложен (повторное наложение невозможно)", name);
        return action_queue::executors::items_kinds::AbilityAlreadyApplied{};
    }
    return std::nullopt;
}

// The guards run from the cheapest to the dearest, and nothing is requested before the index, the
// session and the nick have all passed. The way back to the main page is taken only once the
// abilities page has been recognized.
action_queue::executors::items_kinds::AbilityOutcome use_ability(const AbilityPorts& ports, std::uint8_t index)
{
    // Must come before the enum cast and the name lookup below: 4 passes, 5 is refused.
    if (index >= ABILITY_COUNT)
    {
        return action_queue::executors::items_kinds::AbilityFailed{fmt::format("неизвестная возможность: {}", index)};
    }
    if (auto refusal = ports.session.free_to_act(LABEL))
    {
        return action_queue::executors::items_kinds::AbilityRefused{std::move(*refusal)};
    }
    const auto nick = ports.own_nick();
    if (!nick || nick->empty())
    {
        return action_queue::executors::items_kinds::AbilityFailed{"нет активной сессии (ник неизвестен)"};
    }
    auto page = action_queue::util::get_body(
        ports.session.game,
        main_url(*ports.session.game.hosts, "main.php?useaction=addon-action&addid=1"),
        "ability-open");
    if (!page)
    {
        return action_queue::executors::items_kinds::AbilityFailed{std::move(page.error())};
    }
    // The server's bytes are CP1251, so they are decoded before the marker search and the parser
    // see them.
    const std::string page_text = text::decode_cp1251(*page);
    if (page_text.find(abil::PAGE_MARKER) == std::string::npos)
    {
        return action_queue::executors::items_kinds::AbilityFailed{"страница возможностей не открылась"};
    }
    const auto kind = static_cast<abil::AbilityKind>(index);
    const std::string_view name = ABILITY_NAMES.at(index);
    const abil::AbilityUse use = abil::parse_abilities_page(kind, abil::read_abilities_page(page_text), *nick);
    // Starts as unavailable, which is the final answer when the parser offers no use; the branch
    // that sends a request overwrites it in each of its cases.
    action_queue::executors::items_kinds::AbilityOutcome outcome =
        action_queue::executors::items_kinds::AbilityUnavailable{};
    if (std::holds_alternative<abil::UseUnavailable>(use))
    {
        common::log::info(LOG_TARGET, "{}: «{}» недоступна (кулдаун / нет зарядов / чужая склонность)", LABEL, name);
    }
    else
    {
        // Both ways of sending end in this one value, so a failed request and a link that could
        // not be made into a url share the same error branch below.
        std::expected<std::string, std::string> answer;
        if (const auto* post = std::get_if<abil::UsePost>(&use))
        {
            answer = action_queue::util::post_main_php_tagged(ports.session.game, post->body, "ability-use");
        }
        else
        {
            // Whatever is neither unavailable nor a post is taken as a link; std::get would throw
            // if the variant gained another alternative.
            auto url = action_queue::executors::session::page_link_url(
                *ports.session.game.hosts,
                std::get<abil::UseLink>(use).link);
            answer = url ? action_queue::util::get_body(ports.session.game, *url, "ability-use")
                         : std::unexpected(std::move(url.error()));
        }
        if (!answer)
        {
            outcome = action_queue::executors::items_kinds::AbilityFailed{std::move(answer.error())};
        }
        else if (auto judged = judge_ability_answer(index, text::decode_cp1251(*answer), *nick))
        {
            outcome = std::move(*judged);
        }
        else
        {
            // An answer that fits no known result is reported as failed, not as applied. The log
            // gets its size in bytes but not its content.
            common::log::warn(LOG_TARGET, "ability: «{}» response unrecognized ({} bytes)", name, answer->size());
            outcome = action_queue::executors::items_kinds::AbilityFailed{"ответ сервера не распознан"};
        }
    }
    // Runs for the unavailable, failed and judged cases alike, so the session does not stay on the
    // abilities page.
    return_to_game(ports);
    return outcome;
}

std::string unknown_item_report(std::string_view item_id)
{
    std::string report =
        fmt::format("unknown item id \"{}\". Known ids ({}):\n", item_id, consumables::CONSUMABLES.size());
    for (const auto& row : consumables::CONSUMABLES)
    {
        report += fmt::format("  {}  ->  {} [{}]\n", row.id, row.name, consumables::category_label(row.category));
    }
    return report;
}

// Builds the report step by step, so an early return still hands over what was gathered up to that
// point. The item is never used: the resolved wire is only printed.
std::string inspect_item(const AbilityPorts& ports, std::string_view item_id)
{
    const consumables::ConsumableDef* row = consumables::find_consumable(item_id);
    if (row == nullptr)
    {
        return unknown_item_report(item_id);
    }
    const std::string tab = plugins::inventory::executor_items::category_text(row->view);
    std::string report = fmt::format(
        "item id:   {}\nname:      «{}»\ngroup:     {}\ncategory:  {}\nwire:      {}\n\n--- fetch {} ---\n",
        row->id,
        row->name,
        consumables::category_label(row->category),
        tab,
        wire_description(row->wire.kind),
        tab);
    auto page = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        PROBE_TAG,
        row->view);
    // With no page there is nothing to search and no body to settle the excursion with, so the
    // report ends here.
    if (!page)
    {
        report +=
            fmt::format("FETCH FAILED: {}\n", action_queue::executors::session::inventory_open_message(page.error()));
        return report;
    }
    const std::string page_text = text::decode_cp1251(*page);
    const bool inventory_page =
        page_text.find(ruzad_ived::plugins::inventory::page::inventory::INVENTORY_MARKER) != std::string::npos;
    // Page and name go through the same normalization, so a difference in spelling that it evens
    // out does not hide a match. This is looser than the row title check below, and a "yes" here
    // with a "no" there means the name stands elsewhere on the page.
    const std::string normal_page = ruzad_ived::page::names::normalize_name(page_text);
    const std::string normal_name = ruzad_ived::page::names::normalize_name(row->name);
    // Reads the player's list of items whose last charge is kept. The settings pointer is
    // dereferenced unchecked, so it must be set.
    const auto keep =
        proxy::script_block::read_setting_string_list(*ports.player_settings, "inventory", "keepLastCharge");
    const bool kept = std::ranges::find(keep, row->name) != keep.end();
    auto yes = [](bool value) {
        return value ? "yes" : "no";
    };
    report += fmt::format("fetched:   {} bytes\n", page->size());
    report += fmt::format("inventory page (gameplay/invent/): {}\n", yes(inventory_page));
    report +=
        fmt::format("name on page (ё-normalized):       {}\n", yes(normal_page.find(normal_name) != std::string::npos));
    report += fmt::format(
        "row titled with the name:          {}\n",
        yes(plugins::inventory::executor_items::find_nickname_entry(page_text, row->name)));
    // The counts cover the whole page, not the item's row. They show which kinds of button the
    // category holds, to compare with the wire named at the top of the report.
    report += fmt::format(
        "buttons:   {}x confirm()  {}x magicreform()  {}x abil_svitok()\n",
        occurrences(page_text, "confirm('"),
        occurrences(page_text, "magicreform('"),
        occurrences(page_text, "abil_svitok('"));
    report += fmt::format("keep last charge: {}\n", yes(kept));
    if (auto use = use_page::resolve_item_use(*row, page_text, false))
    {
        report += fmt::format("\nFOUND — {}\n", found_use_text(use->wire));
        report += fmt::format("row name:  «{}»\nverdict:   would be USED\n", use->name);
    }
    else
    {
        report += "NOT FOUND — «Использовать» row did not lift.\n";
        const auto [presence, at] = use_page::check_item_presence(*row, page_text, kept);
        // Tested before the presence result, because an item missing from a page that is not the
        // inventory says nothing about the stock.
        if (!inventory_page)
        {
            report +=
                "verdict:   transient FAILED — the response is NOT an inventory page (anti-bot bootstrap / gate). "
                "The scheduler retries; the timer is NOT disarmed.\n";
        }
        else if (presence == use_page::ItemPresence::Present)
        {
            report +=
                "verdict:   NotUsableNow — the item's row IS listed but offers no use wire. The timer skips (never "
                "disarms). If the game shows a button on this row, it's a catalog wire/category-shape mismatch (a "
                "parser bug worth reporting). Row markup:\n";
            report += fmt::format("  ...{}...\n", plugins::inventory::executor_items::redacted_excerpt(page_text, at));
        }
        else if (presence == use_page::ItemPresence::KeptLastCharges)
        {
            report += "verdict:   OutOfStock (only kept) — every copy is a last charge the player keeps («Оставлять "
                      "последний заряд»). The timer disarms.\n";
        }
        else
        {
            report += fmt::format(
                "verdict:   OutOfStock — no row titled with this name: either not carried, or the catalog category "
                "({}) "
                "is wrong.\n",
                tab);
            // Helps tell an item that is not carried from one whose row was not recognized. The
            // excerpt is raw page text, so its vcode is redacted before it joins the report.
            if (auto around = plugins::inventory::executor_items::excerpt_around(page_text, row->name))
            {
                report += fmt::format(
                    "  name appears outside a row title: ...{}...\n",
                    action_queue::util::redact_vcode(*around));
            }
        }
    }
    report += "--- page preview (first 600 chars) ---\n" + action_queue::util::body_preview(*page) + "\n";
    // Comes last and needs the body of the page that was opened. The report is complete by now and
    // does not depend on how this step goes.
    action_queue::executors::session::settle_excursion(
        ports.session,
        *page,
        PROBE_TAG,
        action_queue::excursion::SettleMode::RestoreAndReload);
    return report;
}

} // namespace rozuz_ovezoz::plugins::abilities::executor
