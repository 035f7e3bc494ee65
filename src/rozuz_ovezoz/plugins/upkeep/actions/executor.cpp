/*
 * Decides whether a restore or heal elixir is needed, drinks it, and acts on the result. The two
 * check functions read the character's state from game pages, open the inventory, use the item and
 * return an outcome. That outcome then goes to after_restore_check or after_heal_check, which
 * update the shared push state: out-of-stock latches, staged flags and times, and the attempt
 * count. A set latch ends the next check before it makes a request. A refused restore is staged
 * again by a separate task, which first makes sure that nothing newer has replaced it.
 */
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace rozuz_ovezoz::plugins::upkeep::executor
{

namespace
{

namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace text = ruzad_ived::page::text;
namespace vitals_page = ruzad_ived::page::vitals;
using action_queue::excursion::SettleMode;
using plugins::inventory::executor_items::LOG_TARGET;
using ruzad_ived::page::InventoryCategory;
using vitals_page::PageVitals;

constexpr std::string_view RESTORE_TAG = "restore-elixir";
constexpr std::string_view RESTORE_INFO_TAG = "restore-elixir-info";
constexpr std::string_view HEAL_TAG = "heal-elixir";
constexpr std::string_view RESTORE_ID = "eliksir_vosstanovleniya";
constexpr std::string_view HEAL_ID = "eliksir_mgnovennogo_isceleniya";

// Precondition: the id names a catalog row, because the lookup result is dereferenced directly. A
// new elixir id needs its row in the catalog first.
const consumables::ConsumableDef& catalog_row(std::string_view id)
{
    // Both ids are rows of the built-in catalog.
    return *consumables::find_consumable(id);
}

// Tries two vitals formats in a fixed order and takes the first that parses. None means that
// neither was found in the text.
std::optional<PageVitals> read_vitals(std::string_view page_text)
{
    if (auto vitals = vitals_page::parse_ins_hp(page_text))
    {
        return vitals;
    }
    return vitals_page::parse_inshp(page_text);
}

// The landing page's vitals, else its info page's.
std::optional<PageVitals> landing_vitals(const action_queue::util::GamePorts& game, const std::string& body)
{
    // The parsers work on decoded text, while the raw body is kept for the size and preview in the
    // log.
    const std::string page_text = text::decode_cp1251(body);
    if (auto vitals = read_vitals(page_text))
    {
        return vitals;
    }
    common::log::info(
        LOG_TARGET,
        "restore-elixir: landing page has no vitals bar ({} bytes): {}",
        body.size(),
        action_queue::util::body_preview(body));
    // The fallback costs one more request, so it is reached only when the landing page has no
    // readable vitals. Its address comes from the page's own info button, and a button without a
    // link counts as no button.
    const auto buttons = ruzad_ived::page::button::read_page_buttons(page_text);
    const auto info = std::ranges::find_if(buttons, [](const ruzad_ived::page::button::PageButton& button) {
        return button.kind.variant() == ruzad_ived::page::button::PageButtonKind::Variant::Inf;
    });
    if (info == buttons.end() || !info->link)
    {
        common::log::warn(LOG_TARGET, "restore-elixir: no info nav button on the landing page");
        return std::nullopt;
    }
    auto url = action_queue::executors::session::page_link_url(*game.hosts, *info->link);
    // A link that cannot be resolved and a fetch that fails end up in the same error value, so the
    // one test below covers both.
    auto page =
        url ? action_queue::util::get_body(game, *url, RESTORE_INFO_TAG) : std::unexpected(std::move(url.error()));
    if (!page)
    {
        common::log::warn(LOG_TARGET, "restore-elixir: info-page fallback fetch failed: {}", page.error());
        return std::nullopt;
    }
    auto vitals = read_vitals(text::decode_cp1251(*page));
    if (!vitals)
    {
        common::log::info(
            LOG_TARGET,
            "restore-elixir: info-page fallback response ({} bytes): {}",
            page->size(),
            action_queue::util::body_preview(*page));
    }
    return vitals;
}

// Maps an inventory open error to an outcome of either elixir; both outcome types must accept
// these three alternatives. The choice decides what follows for a restore: blocked is staged again
// at once, refused after a wait, and failed not at all. An error of some other kind counts as
// refused.
template <class Outcome>
Outcome open_failure(const action_queue::executors::session::InventoryOpenError& error)
{
    std::string message = action_queue::executors::session::inventory_open_message(error);
    if (std::holds_alternative<action_queue::executors::session::OpenUnavailable>(error))
    {
        return action_queue::executors::items_kinds::ElixirBlocked{std::move(message)};
    }
    if (std::holds_alternative<action_queue::executors::session::OpenFailed>(error))
    {
        return action_queue::executors::items_kinds::ElixirFailed{std::move(message)};
    }
    return action_queue::executors::items_kinds::ElixirRefused{std::move(message)};
}

// What a successful search hands over: the resolved use and the page it was read from. The page
// stays undecoded because the recheck in use_item_with_recheck is given it in that form.
struct FoundElixir
{
    std::string page; // raw
    plugins::inventory::executor_items::ResolvedItemUse use;
};

// Opens «Эликсиры» and finds the elixir; the outcome when either fails.
template <class Outcome>
std::variant<FoundElixir, Outcome> find_elixir(
    const action_queue::executors::session::SessionPorts& session,
    std::string_view tag,
    const consumables::ConsumableDef& row)
{
    auto page = action_queue::executors::session::open_inventory_page(
        session,
        action_queue::executors::session::GuardLevel::Light,
        tag,
        InventoryCategory::im(6));
    if (!page)
    {
        return Outcome{open_failure<Outcome>(page.error())};
    }
    auto use =
        ruzad_ived::plugins::inventory::page::inventory_use::resolve_item_use(row, text::decode_cp1251(*page), false);
    // The inventory page is already open here, so the excursion is settled before returning. When
    // the elixir is found it stays open, and settling it becomes the caller's task after the use.
    if (!use)
    {
        common::log::info(LOG_TARGET, "{}: «{}» not carried — nothing to drink", tag, row.name);
        action_queue::executors::session::settle_excursion(
            session,
            *page,
            tag,
            SettleMode::RestoreReloadIfInventoryOrWorkshop);
        return Outcome{action_queue::executors::items_kinds::ElixirNone{}};
    }
    return FoundElixir{std::move(*page), std::move(*use)};
}

// Only for a blocked or refused outcome. With another alternative std::get throws, so
// after_restore_check filters the outcome before calling this.
std::string outcome_text(const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome)
{
    if (const auto* blocked = std::get_if<action_queue::executors::items_kinds::ElixirBlocked>(&outcome))
    {
        return blocked->text;
    }
    return std::get<action_queue::executors::items_kinds::ElixirRefused>(outcome).text;
}

} // namespace

// Goes from the cheapest evidence to the dearest: the latch, vitals already seen on a page, a
// fresh landing page, and last the inventory. Whether to latch or retry is left to
// after_restore_check, which must be given the returned outcome.
action_queue::executors::items_kinds::RestoreElixirOutcome restore_elixir_check(
    const ElixirPorts& ports,
    const RestoreElixirConfig& config)
{
    settings::push_state::PushState& push = *ports.items.push;
    // Returning none again is harmless to the player's chat: after_restore_check finds the latch
    // already set and posts no second notice.
    if (push.elixir_out_of_stock.load())
    {
        common::log::debug(LOG_TARGET, "restore-elixir: out of stock — latched off, skipping the staged check");
        return action_queue::executors::items_kinds::ElixirNone{};
    }
    // The value is copied and the lock released at the end of the statement, so it is not held
    // during the page requests below.
    const auto staged =
        *rozuz_ovezoz::locks::lock_named(push.elixir_staged_at, settings::push_state::ELIXIR_STAGED_AT_SLOT);
    if (staged)
    {
        const auto observed = *rozuz_ovezoz::locks::lock_named(
            ports.items.inventory.session.game.state->vitals_observed_at,
            proxy_state::slot::VITALS_OBSERVED_AT);
        const auto page = proxy_state::snapshot_player_state(*ports.items.inventory.session.game.state).vitals;
        // Vitals already seen count only if they were observed strictly after the check was
        // staged. Staged at second 10, a reading from second 12 may be used, but one from second 9
        // or 10 leads to the fetch. The shortcut can only decide against drinking; low or
        // unreadable vitals are confirmed on a fresh page.
        if (page && observed && *observed > *staged && !vitals_unreadable(config, *page) &&
            !restore_needed(config, *page))
        {
            common::log::debug(
                LOG_TARGET,
                "restore-elixir: page vitals HP {}/{} MP {}/{} above thresholds — no drink (skipped the landing fetch)",
                page->hp,
                page->hp_max,
                page->mp,
                page->mp_max);
            return action_queue::executors::items_kinds::ElixirNotNeeded{};
        }
    }
    const std::string url =
        upstream::hosts::upstream_main_base(*ports.items.inventory.session.game.hosts) + "/main.php";
    auto body = action_queue::util::get_body(ports.items.inventory.session.game, url, RESTORE_TAG);
    if (!body)
    {
        return action_queue::executors::items_kinds::ElixirFailed{std::move(body.error())};
    }
    action_queue::executors::session::record_landing(ports.items.inventory.session, RESTORE_TAG, *body);
    const auto vitals = landing_vitals(ports.items.inventory.session.game, *body);
    // Unreadable vitals are never taken as low ones, so no elixir is spent on a guess.
    // after_restore_check neither latches nor retries on this outcome.
    if (!vitals || vitals_unreadable(config, *vitals))
    {
        return action_queue::executors::items_kinds::ElixirNoVitals{};
    }
    if (!restore_needed(config, *vitals))
    {
        common::log::debug(
            LOG_TARGET,
            "restore-elixir: HP {}/{} MP {}/{} above thresholds — no drink",
            vitals->hp,
            vitals->hp_max,
            vitals->mp,
            vitals->mp_max);
        return action_queue::executors::items_kinds::ElixirNotNeeded{};
    }
    common::log::info(
        LOG_TARGET,
        "restore-elixir: HP {}% MP {}% below thresholds — drinking",
        vitals_percent(vitals->hp, vitals->hp_max),
        vitals_percent(vitals->mp, vitals->mp_max));
    const auto& row = catalog_row(RESTORE_ID);
    auto found = find_elixir<action_queue::executors::items_kinds::RestoreElixirOutcome>(
        ports.items.inventory.session,
        RESTORE_TAG,
        row);
    // An outcome here means the search ended without an elixir, and find_elixir has already done
    // any settling that was due.
    if (auto* outcome = std::get_if<action_queue::executors::items_kinds::RestoreElixirOutcome>(&found))
    {
        return std::move(*outcome);
    }
    auto& elixir = std::get<FoundElixir>(found);
    plugins::inventory::executor_items::show_restore_elixir_stage(ports.items);
    auto check = plugins::inventory::executor_items::use_item_with_recheck(
        ports.items,
        RESTORE_TAG,
        row,
        std::move(elixir.use),
        elixir.page);
    if (!check)
    {
        return action_queue::executors::items_kinds::ElixirFailed{std::move(check.error())};
    }
    // The use was answered but changed nothing. This and the limit reply below become a refusal,
    // which leads to a delayed retry, whereas heal_elixir_check turns the same replies into a
    // failure.
    if (const auto* refused = std::get_if<consumables::ReplyRefused>(&check->reply))
    {
        common::log::warn(LOG_TARGET, "restore-elixir: «{}» changed nothing: {}", row.name, refused->text);
        action_queue::executors::session::settle_excursion(
            ports.items.inventory.session,
            check->answer_page,
            RESTORE_TAG,
            SettleMode::RestoreReloadIfInventoryOrWorkshop);
        return action_queue::executors::items_kinds::ElixirRefused{refused->text};
    }
    if (const auto* limit = std::get_if<consumables::ReplyLimitReached>(&check->reply))
    {
        common::log::warn(LOG_TARGET, "restore-elixir: «{}» changed nothing: {}", row.name, limit->message);
        action_queue::executors::session::settle_excursion(
            ports.items.inventory.session,
            check->answer_page,
            RESTORE_TAG,
            SettleMode::RestoreReloadIfInventoryOrWorkshop);
        return action_queue::executors::items_kinds::ElixirRefused{limit->message};
    }
    common::log::info(LOG_TARGET, "restore-elixir: drank «{}»", row.name);
    // The count is given only when it is known. A durability of 5 before the drink leaves 4, and 1
    // leaves 0; a durability of 0 or a missing inventory reading gives none, which also keeps the
    // subtraction from going below zero.
    const auto left = check->inventory_before && check->durability_before >= 1
                          ? std::optional<std::uint32_t>(check->durability_before - 1)
                          : std::nullopt;
    events::client_notices::post_client_chat_line(
        ports.items.inventory.chat_hooks,
        fmt::format(
            "Восстановление: использовано «{}»{}.",
            row.name,
            plugins::inventory::executor_items::count_suffix(left)));
    plugins::inventory::executor_items::record_consumable_spent(ports.items, row.name);
    // After a real drink the excursion is settled with an unconditional reload mode, unlike the
    // two branches above that changed nothing.
    action_queue::executors::session::settle_excursion(
        ports.items.inventory.session,
        check->answer_page,
        RESTORE_TAG,
        SettleMode::RestoreAndReload);
    return action_queue::executors::items_kinds::ElixirDrank{};
}

// Thresholds are tested on a freshly fetched info page, not on the curable count held in the push
// state, so injuries that have gone since staging do not cost an elixir. The outcome belongs to
// after_heal_check, which clears the staged flag and handles the latch.
action_queue::executors::items_kinds::HealElixirOutcome heal_elixir_check(
    const ElixirPorts& ports,
    const HealElixirConfig& config)
{
    if (ports.items.push->heal_out_of_stock.load())
    {
        common::log::debug(LOG_TARGET, "heal-elixir: out of stock — latched off, skipping the staged check");
        return action_queue::executors::items_kinds::ElixirNone{};
    }
    // The id goes into a URL: only a value that passes the key check does.
    const auto cookie = rozuz_ovezoz::session::post_login::character_cookie(*ports.items.inventory.session.game.state);
    const auto key = cookie ? rozuz_ovezoz::records::character_key::character_key(*cookie) : std::nullopt;
    if (!key)
    {
        return action_queue::executors::items_kinds::ElixirFailed{"нет сессии"};
    }
    const std::string url = upstream::hosts::upstream_url(
        *ports.items.inventory.session.game.hosts,
        inventory::executor::self_info_path(key->text()));
    auto body = action_queue::util::get_body_retrying(ports.items.inventory.session.game, url, HEAL_TAG, 3);
    if (!body)
    {
        return action_queue::executors::items_kinds::ElixirFailed{std::move(body.error())};
    }
    auto info = ruzad_ived::plugins::player_info::page::self_info::parse_self_info(*body);
    if (!info)
    {
        return action_queue::executors::items_kinds::ElixirFailed{fmt::format(
            "info.cgi parse failed: {}",
            ruzad_ived::plugins::player_info::page::self_info::info_reply_error_name(info.error()))};
    }
    // The decision below rests on these totals. The first three are logged as the curable kinds
    // and the fourth as uncurable.
    const auto totals = ruzad_ived::plugins::player_info::page::player_info::tally_by_kind(info->effects);
    std::string names;
    // The names serve the debug line only. Effects with a code outside 1 to 4 are left out of it.
    for (const auto& effect : info->effects)
    {
        if (effect.code >= 1 && effect.code <= 4)
        {
            names += (names.empty() ? "" : ", ") + effect.name;
        }
    }
    common::log::debug(
        LOG_TARGET,
        "heal-elixir: carrying {}л/{}с/{}т (+{} боевых, uncurable): {}",
        totals[0],
        totals[1],
        totals[2],
        totals[3],
        names);
    if (!heal_due(config, totals))
    {
        common::log::debug(LOG_TARGET, "heal-elixir: thresholds not met on the live count — no drink");
        return action_queue::executors::items_kinds::ElixirNotNeeded{};
    }
    const auto& row = catalog_row(HEAL_ID);
    auto found = find_elixir<action_queue::executors::items_kinds::HealElixirOutcome>(
        ports.items.inventory.session,
        HEAL_TAG,
        row);
    if (auto* outcome = std::get_if<action_queue::executors::items_kinds::HealElixirOutcome>(&found))
    {
        return std::move(*outcome);
    }
    auto& elixir = std::get<FoundElixir>(found);
    auto check = plugins::inventory::executor_items::use_item_with_recheck(
        ports.items,
        HEAL_TAG,
        row,
        std::move(elixir.use),
        elixir.page);
    if (!check)
    {
        return action_queue::executors::items_kinds::ElixirFailed{std::move(check.error())};
    }
    // Settling comes before the reply is examined, so a refused use and a successful one both
    // restore and reload. The restore check instead settles in each branch with a mode of its own.
    action_queue::executors::session::settle_excursion(
        ports.items.inventory.session,
        check->answer_page,
        HEAL_TAG,
        SettleMode::RestoreAndReload);
    // Reported as failed and not as refused, because after_heal_check keeps the check staged on a
    // refusal. With a failure the staged flag is cleared.
    if (const auto* refused = std::get_if<consumables::ReplyRefused>(&check->reply))
    {
        common::log::warn(LOG_TARGET, "heal-elixir: use produced no effect: {}", refused->text);
        return action_queue::executors::items_kinds::ElixirFailed{refused->text};
    }
    if (const auto* limit = std::get_if<consumables::ReplyLimitReached>(&check->reply))
    {
        common::log::warn(LOG_TARGET, "heal-elixir: use produced no effect: {}", limit->message);
        return action_queue::executors::items_kinds::ElixirFailed{limit->message};
    }
    common::log::info(
        LOG_TARGET,
        "heal-elixir: drank «{}» over {} curable trauma(s)",
        row.name,
        curable_traumas(totals));
    plugins::inventory::executor_items::record_consumable_spent(ports.items, row.name);
    // The count is given only if the recheck saw one charge go. A durability of 1 becomes 0, which
    // after_heal_check reads as the last one gone; none means unknown, and does not latch.
    return action_queue::executors::items_kinds::HealDrank{
        check->consumed_one ? std::optional<std::uint32_t>(check->durability_before - 1) : std::nullopt};
}

void stage_restore_elixir_check(const ElixirPorts& ports, const RestoreElixirConfig& config, std::string_view reason)
{
    elixir_watch::stage_restore_check(ports.watch, config, reason);
}

void heal_latch_off(const ElixirPorts& ports)
{
    heal_watch::latch_heal_out_of_stock(ports.heal);
}

// Drank lifts the latch, none sets it, and blocked or refused uses up an attempt. Failed, not
// needed and no vitals leave the state as it is, so such a check is not repeated from here.
void after_restore_check(
    const ElixirPorts& ports,
    const RestoreElixirConfig& config,
    const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome)
{
    settings::push_state::PushState& push = *ports.items.push;
    if (std::holds_alternative<action_queue::executors::items_kinds::ElixirDrank>(outcome))
    {
        elixir_watch::lift_restore_latch(push, "drank");
        return;
    }
    if (std::holds_alternative<action_queue::executors::items_kinds::ElixirNone>(outcome))
    {
        // The exchange returns the old value, so only the call that turns the latch on sends the
        // notification and the chat line. Later checks that find no elixir stay silent.
        if (!push.elixir_out_of_stock.exchange(true))
        {
            common::log::info(elixir_watch::LOG_TARGET, "restore-elixir: no elixir carried — check latched off");
            rozuz_ovezoz::notices::notifications::dispatch_notification(
                ports.heal.notices,
                ruzad_ived::plugins::notifications::notice::RestoreElixirsOut{});
            events::client_notices::post_client_chat_line(
                ports.items.inventory.chat_hooks,
                "Эликсиры Восстановления закончились — восстановление HP/MP приостановлено.");
        }
        return;
    }
    const bool blocked = std::holds_alternative<action_queue::executors::items_kinds::ElixirBlocked>(outcome);
    if (!blocked && !std::holds_alternative<action_queue::executors::items_kinds::ElixirRefused>(outcome))
    {
        return;
    }
    const std::string reason = outcome_text(outcome);
    // The limit counts the check that has just ended. If RESTORE_ATTEMPTS were 3, stored counts 0
    // and 1 would give attempts 1 and 2 and a retry, while a stored 2 would give 3 and stop.
    // Stopping does not change the stored count, so the next refusal stops as well unless the
    // count has been reset.
    const std::uint32_t attempt = push.elixir_attempts.load() + 1U;
    if (attempt >= RESTORE_ATTEMPTS)
    {
        common::log::info(
            elixir_watch::LOG_TARGET,
            "restore-elixir: still refused after {} attempt(s) ({}) — giving up; the next fight stages a fresh check",
            attempt,
            reason);
        return;
    }
    push.elixir_attempts.store(static_cast<std::uint8_t>(attempt));
    if (blocked)
    {
        common::log::info(
            elixir_watch::LOG_TARGET,
            "restore-elixir: blocked ({}) — re-staging, attempt {}",
            reason,
            attempt);
        *rozuz_ovezoz::locks::lock_named(push.elixir_staged_at, settings::push_state::ELIXIR_STAGED_AT_SLOT) =
            rt::Clock::now();
        // The staging time is renewed before this call, so vitals observed before the block cannot
        // satisfy the shortcut in restore_elixir_check.
        elixir_watch::stage_restore_check(ports.watch, config, "blocked-retry");
        return;
    }
    common::log::info(
        elixir_watch::LOG_TARGET,
        "restore-elixir: refused ({}) — re-staging in {}s, attempt {}",
        reason,
        RESTAGE_WAIT.count(),
        attempt);
    // A snapshot of who is playing and which staging this retry belongs to.
    // restage_refused_restore compares both after its wait to tell whether the retry still
    // applies.
    RestageInputs inputs{
        .config = config,
        .character = heal_watch::active_character(*ports.items.player),
        .staged_at =
            *rozuz_ovezoz::locks::lock_named(push.elixir_staged_at, settings::push_state::ELIXIR_STAGED_AT_SLOT),
        .attempt = attempt,
    };
    RestagePorts restage{.watch = ports.watch, .player = ports.items.player};
    // The wait runs in a task of its own, so the caller is not held up. Ports and inputs are moved
    // into the closure because the task can outlive this call and its reference parameters.
    ports.watch.spawn("restore-elixir-restage", [restage = std::move(restage), inputs = std::move(inputs)]() mutable {
        restage_refused_restore(std::move(restage), std::move(inputs));
    });
}

// Stages the check again only if the wait ran to its end, the same character is active and no
// other staging took place meanwhile. Failing one of these, it returns without changing the state.
void restage_refused_restore(RestagePorts ports, RestageInputs inputs)
{
    if (!rt::sleep_for(inputs.wait, ports.watch.stop))
    {
        return;
    }
    if (heal_watch::active_character(*ports.player) != inputs.character)
    {
        common::log::debug(
            elixir_watch::LOG_TARGET,
            "restore-elixir: refused re-stage abandoned — character changed during the wait");
        return;
    }
    {
        // Comparing and writing happen under one guard, so another staging cannot slip in between
        // the two.
        auto staged = rozuz_ovezoz::locks::lock_named(
            ports.watch.push->elixir_staged_at,
            settings::push_state::ELIXIR_STAGED_AT_SLOT);
        // A staging time that differs from the snapshot means another check took over. If the
        // refusal saw second 100 and the slot now holds 130, this retry is dropped and the newer
        // check stands; if it still holds 100, the slot is renewed below.
        if (*staged != inputs.staged_at)
        {
            common::log::debug(
                elixir_watch::LOG_TARGET,
                "restore-elixir: refused re-stage superseded by a newer check — dropping");
            return;
        }
        *staged = rt::Clock::now();
    }
    // The guard went out of scope with the block above, so staging runs without the slot's lock
    // held.
    elixir_watch::stage_restore_check(ports.watch, inputs.config, "refused-retry");
}

// Doubled braces are fmt escapes, so a reason of busy prints as Blocked { reason: "busy" }.
// Unavailable is shown as Blocked, and what matches none of the three tested alternatives as
// NotFound.
std::string complect_outcome_debug(const plugins::inventory::kinds_complects::ComplectOutcome& outcome)
{
    if (const auto* blocked = std::get_if<plugins::inventory::kinds_complects::ComplectUnavailable>(&outcome))
    {
        return fmt::format("Blocked {{ reason: \"{}\" }}", blocked->reason);
    }
    if (const auto* failed = std::get_if<plugins::inventory::kinds_complects::ComplectFailed>(&outcome))
    {
        return fmt::format("Failed {{ reason: \"{}\" }}", failed->reason);
    }
    return std::holds_alternative<plugins::inventory::kinds_complects::ComplectEquipped>(outcome) ? "Equipped"
                                                                                                  : "NotFound";
}

// Waits for the equip answer only to log it; nothing is retried or changed on a bad one. If no
// answer arrives, the task ends without a log line.
void log_post_drink_complect(
    std::string name,
    rt::OneshotReceiver<plugins::inventory::kinds_complects::ComplectOutcome> reply,
    rt::StopToken stop)
{
    auto outcome = reply.recv(stop);
    if (!outcome)
    {
        return;
    }
    common::log::info(
        action_queue::LOG_TARGET,
        "heal-elixir: post-drink complect «{}» → {}",
        name,
        complect_outcome_debug(*outcome));
}

// A refusal leaves heal_staged set, and other outcomes clear it. In heal_elixir_check a refusal
// can come only from opening the inventory, before an elixir was used.
void after_heal_check(
    const ElixirPorts& ports,
    const HealElixirConfig& config,
    const action_queue::executors::items_kinds::HealElixirOutcome& outcome)
{
    settings::push_state::PushState& push = *ports.items.push;
    if (std::holds_alternative<action_queue::executors::items_kinds::ElixirRefused>(outcome))
    {
        return;
    }
    push.heal_staged.store(false);
    if (std::holds_alternative<action_queue::executors::items_kinds::ElixirNone>(outcome))
    {
        heal_watch::latch_heal_out_of_stock(ports.heal);
        return;
    }
    const auto* drank = std::get_if<action_queue::executors::items_kinds::HealDrank>(&outcome);
    // Blocked, failed and not needed end here, with the staged flag already cleared and the latch
    // untouched.
    if (drank == nullptr)
    {
        return;
    }
    *rozuz_ovezoz::locks::lock_named(push.heal_last_drink, settings::push_state::HEAL_LAST_DRINK_SLOT) =
        settings::push_state::HealLastDrink{.at = rt::Clock::now(), .curable = push.heal_curable.load()};
    if (heal_watch::notify_in_chat(*ports.heal.settings, *ports.heal.player))
    {
        events::client_notices::post_client_chat_line(
            ports.items.inventory.chat_hooks,
            fmt::format(
                "Выпит «{}»{} — исцеляем травмы…",
                catalog_row(HEAL_ID).name,
                plugins::inventory::executor_items::count_suffix(drank->charges_left)));
    }
    // Zero charges latch at once, without waiting for another check to search the inventory in
    // vain. An unknown count is not equal to zero, so it takes the other branch and lifts the
    // latch, just as a count of 4 does.
    if (drank->charges_left == std::optional<std::uint32_t>(0))
    {
        heal_watch::latch_heal_out_of_stock(ports.heal);
    }
    else
    {
        heal_watch::lift_heal_latch(push, "drank");
    }
    // The answer is not read; the fetch is queued for the vitals refresh alone. If queueing fails,
    // that is logged and the complect step below still runs.
    auto [info_reply, info_answer] = rt::oneshot<plugins::inventory::kinds::SelfInfoReply>();
    if (auto sent = enqueue_action(*ports.heal.queue, plugins::inventory::kinds::FetchSelfInfo{std::move(info_reply)});
        !sent)
    {
        common::log::warn(
            action_queue::LOG_TARGET,
            "heal-elixir: post-drink vitals refresh enqueue failed: {}",
            sent.error());
    }
    // An unset name and one made only of spaces both end up empty after trimming, and then nothing
    // is equipped.
    std::string complect(text::trim(config.complect_after.value_or("")));
    if (complect.empty())
    {
        return;
    }
    auto [reply, answer] = rt::oneshot<plugins::inventory::kinds_complects::ComplectOutcome>();
    // The name is copied into the action because the logging task below still needs it. This goes
    // into the queue after the info fetch.
    if (auto sent = enqueue_action(
            *ports.heal.queue,
            plugins::inventory::kinds_complects::EquipComplect{complect, true, std::move(reply)});
        !sent)
    {
        return;
    }
    // Copied to a local so that the closure holds its own token and does not refer to ports, which
    // the task may outlive.
    const rt::StopToken stop = ports.heal.stop;
    ports.heal.spawn("heal-elixir-complect", [name = std::move(complect), answer = std::move(answer), stop]() mutable {
        log_post_drink_complect(std::move(name), std::move(answer), stop);
    });
}

// A drink made outside the two checks proves that the elixir was in stock, so its latch no longer
// holds. Heal and restore elixirs are matched by name and the other two by id; an entry that
// matches none of them changes nothing.
void lift_out_of_stock_latches(
    settings::push_state::PushState& push,
    const ruzad_ived::plugins::inventory::page::consumables::ConsumableDef& entry)
{
    namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
    if (entry.name == consumables::HEAL_ELIXIR)
    {
        heal_watch::lift_heal_latch(push, "drunk by a timer/set");
    }
    else if (entry.name == consumables::RESTORE_ELIXIR)
    {
        elixir_watch::lift_restore_latch(push, "drunk by a timer/set");
    }
    else if (entry.id == "eliksir_blazhenstva" || entry.id == "zelye_blazhenstva")
    {
        // The exchange clears the flag and tells whether it was set, so the log line appears only
        // when something was re-armed.
        if (push.bliss_out_of_stock.exchange(false))
        {
            common::log::info("rozuz_ovezoz::plugins::bliss", "bliss: блаж drunk — out-of-stock notice re-armed");
        }
    }
}

} // namespace rozuz_ovezoz::plugins::upkeep::executor
