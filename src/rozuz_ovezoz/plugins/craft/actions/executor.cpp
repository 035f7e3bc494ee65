/*
 * Runs the four crafting requests against the game and folds each outcome into one reply variant.
 * The workshop steps share one guarded read, which tests for a captcha, then an ended session, and
 * only then parses the page. State passes between calls through the slots: the form that
 * `craft_process` stores is what `craft_apply` compares its own answer with, and `dwarf_craft`
 * takes its access code from the slot that `dwarf_get_recipes` updates. A captcha, a cooldown or
 * an ended session ends the call at once, while a bounce or an empty recipe list is retried a
 * bounded number of times.
 */
#include "rozuz_ovezoz/plugins/craft/actions/executor.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/captcha.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/mtower.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"
#include "ruzad_ived/plugins/craft/recipes.hpp"

namespace rozuz_ovezoz::plugins::craft::executor
{

namespace
{

using ruzad_ived::page::PageKind;
namespace page_craft = ruzad_ived::plugins::craft::page::craft;
namespace craft_slots = slots;

// These texts travel in `CraftFailed::text`, while the parser's own error goes only to the log.
// The first one serves the process step and both dwarf shop actions.
constexpr std::string_view UNEXPECTED_WORKSHOP = "мастерская вернула неожиданный ответ";
constexpr std::string_view UNEXPECTED_APPLY = "неожиданный ответ на применение рецепта";
constexpr std::string_view SESSION_ENDED = "сессия игры прервана — жду повторного входа";

// Tested on the raw body ahead of the step's own parser, so that a captcha is answered as
// `CraftCaptcha` and not as an unreadable reply.
bool shows_captcha(std::string_view body, PageKind::Variant kind)
{
    return ruzad_ived::page::parse_captcha(body, PageKind{kind}).contains(ruzad_ived::page::Modifier::Captcha);
}

std::string upstream(const CraftPorts& ports, std::string_view path)
{
    // The `upstream` before `::` is the namespace, although this function has the same name:
    // lookup there ignores functions. `ports.game.hosts` is dereferenced, so it must be set.
    return upstream::hosts::upstream_url(*ports.game.hosts, path);
}

// The result of the sleep is dropped: a stop only cuts the pause short, and the caller's loop
// still goes on to its next request.
void pause(const CraftPorts& ports)
{
    (void)rt::sleep_for(RETRY_PAUSE, ports.game.stop);
}

// The first non-empty message, as the game wrote it.
std::optional<std::string> first_text(const std::vector<std::string>& messages)
{
    const auto found = std::ranges::find_if(messages, [](const std::string& m) { return !m.empty(); });
    return found == messages.end() ? std::nullopt : std::optional(*found);
}

// The run waits for the relogin that the main page through the proxy starts.
kinds::CraftFailed session_ended(std::string_view what)
{
    // `what` names the step in the log only. The caller gets the fixed text, and the flag tells
    // this failure from others without comparing texts.
    common::log::warn(LOG_TARGET, "craft: {}: the game ended the session — the main page starts the relogin", what);
    return kinds::CraftFailed{.text = std::string(SESSION_ENDED), .session_ended = true};
}

// The engine's requests bypass the proxy's hook, which is what notices an
// ended session and logs in again: the main page through it does, as a
// frame reload does for the ajax drivers. An ajax reply of an ended session
// may only ask for that reload ("F5"); the reloaded page tells.
std::optional<kinds::CraftFailed> ended_session_reply(
    const CraftPorts& ports,
    std::string_view body,
    std::string_view what)
{
    // Two signs count: a body that shows the expired session itself, which is proof, and a bare
    // "F5", which is only a hint and needs the main page to decide.
    const bool expired = proxy::after_load::shows_expired_session(body);
    if (!expired && ruzad_ived::page::text::trim(body) != "F5")
    {
        return std::nullopt;
    }
    // Without the port no main page can be loaded, so the proof alone still counts and an "F5"
    // stays undecided, answered like a live session.
    if (!ports.main_via_proxy)
    {
        return expired ? std::optional(session_ended(what)) : std::nullopt;
    }
    // Loaded even when the body has already proved the expiry, because passing through the proxy's
    // hook is what starts the relogin. The content of the page matters only for the "F5" case.
    const auto main = ports.main_via_proxy();
    if (expired || proxy::after_load::shows_expired_session(main.body))
    {
        return session_ended(what);
    }
    // An "F5" with a live main page ends here; the callers then report the reply as an ordinary
    // parse failure.
    return std::nullopt;
}

// A workshop answer read: the body and what it shows.
struct WorkshopAnswer
{
    // The raw page is kept beside the selection because `craft_process` may hand it on for the
    // frame's replay; `craft_apply` does not read it.
    std::string body;
    FresSelection selection;
};

using WorkshopStop = std::variant<kinds::CraftCaptcha, kinds::CraftFailed>;

// One GET of a workshop request; a failure, a captcha or a page that does
// not read (logged as "craft: {what} response parse failed") stops the step.
std::expected<WorkshopAnswer, WorkshopStop> read_workshop(
    const CraftPorts& ports,
    const std::string& path,
    std::string_view label,
    std::string_view what,
    std::string_view unreadable)
{
    auto body = action_queue::util::get_body(ports.game, upstream(ports, path), label);
    if (!body)
    {
        return std::unexpected(kinds::CraftFailed{std::move(body.error())});
    }
    if (shows_captcha(*body, PageKind::Variant::Craft))
    {
        return std::unexpected(kinds::CraftCaptcha{});
    }
    if (proxy::after_load::shows_expired_session(*body))
    {
        // The retry after the new login reads the workshop's fresh page.
        auto ended = ended_session_reply(ports, *body, what);
        // The optional is never empty here: the same expiry test has just succeeded on the same
        // body, and with that proof `ended_session_reply` returns a failure on both of its paths,
        // with or without the port.
        return std::unexpected(std::move(*ended));
    }
    auto page = page_craft::parse_craft_page(*body);
    if (!page)
    {
        common::log::warn(LOG_TARGET, "craft: {} response parse failed: {}", what, page.error().text());
        return std::unexpected(kinds::CraftFailed{std::string(unreadable)});
    }
    FresSelection selection = collect_fres_selection(*page);
    return WorkshopAnswer{.body = std::move(*body), .selection = std::move(selection)};
}

// Works for both reply types because `CraftCaptcha` and `CraftFailed` are alternatives of each. A
// reason added to `WorkshopStop` must be added to both replies too, or this no longer compiles.
template <class Reply>
Reply stopped(WorkshopStop stop)
{
    return std::visit([](auto& reason) -> Reply { return std::move(reason); }, stop);
}

} // namespace

FresSelection collect_fres_selection(const page_craft::CraftPage& page)
{
    if (const auto* form = std::get_if<page_craft::FresForm>(&page))
    {
        return ResourceForm{*form};
    }
    if (const auto* recipes = std::get_if<page_craft::Recipes>(&page); recipes != nullptr && !recipes->rows.empty())
    {
        return NoResourceForm{recipes->rows};
    }
    // This is the fallback for whatever the two tests above did not take, so a new kind of page
    // would also be read as an empty rack, which both workshop steps treat as nothing left.
    return RackEmpty{};
}

// Example: with sources 7 and 9 and a remembered form of 7:10 and 9:4, a fresh form of 7:10 and
// 9:4 gives true, and 7:10 and 9:3 gives false. With no sources, or none that the remembered form
// lists, the result is true, so the caller has to rule out the empty list itself.
bool nothing_consumed(
    const page_craft::FresForm& before,
    const page_craft::FresForm& after,
    std::span<const std::uint32_t> sources)
{
    for (const std::uint32_t source : sources)
    {
        const auto old = std::ranges::find(before.resources, source, &page_craft::FresResource::id);
        if (old == before.resources.end())
        {
            continue;
        }
        // A source that has vanished from the fresh form counts as used up, the same as a smaller
        // amount.
        const auto now = std::ranges::find(after.resources, source, &page_craft::FresResource::id);
        if (now == after.resources.end() || now->amount < old->amount)
        {
            return false;
        }
    }
    return true;
}

kinds::CraftPageReply craft_process(
    const CraftPorts& ports,
    const CraftSlots& slots,
    const std::string& url,
    bool show_result)
{
    // The path of the current attempt: the caller's at first, then the one rebuilt from the latest
    // form.
    std::string working = url;
    for (std::uint32_t attempt = 1;; ++attempt)
    {
        auto read = read_workshop(ports, working, "craft_process", "process", UNEXPECTED_WORKSHOP);
        if (!read)
        {
            return stopped<kinds::CraftPageReply>(std::move(read.error()));
        }
        const std::string& body = read->body;
        const FresSelection& selection = read->selection;
        if (std::holds_alternative<RackEmpty>(selection))
        {
            common::log::info(LOG_TARGET, "craft: the workshop's rack is empty — nothing left to process");
            // A reply without rows is how the driver learns that the rack is empty; a page with
            // recipes always carries at least one row.
            return kinds::CraftProcessed{};
        }
        if (const auto* rows = std::get_if<NoResourceForm>(&selection))
        {
            if (show_result)
            {
                ports.keep_for_replay(body);
            }
            return kinds::CraftProcessed{rows->rows};
        }
        const page_craft::FresForm& form = std::get<ResourceForm>(selection).form;
        // Stored on every bounce, before the cooldown and retry decisions, so the slot holds the
        // newest form whichever way this attempt ends.
        craft_slots::store_craft_page_slot(slots.page, form);
        // A running craft explains the bounce, so the step answers with the wait and spends no
        // further attempts on it.
        if (form.seconds_left > 0)
        {
            common::log::debug(
                LOG_TARGET,
                "craft: FRES process bounced while a craft is cooking ({}s left) — parking rather than reporting "
                "depletion",
                form.seconds_left);
            return kinds::CraftWaiting{form.seconds_left};
        }
        std::optional<std::string> next;
        // The resource ids and amounts are read back from the request just sent, so the retry asks
        // for the same resources and amounts, each amount passed as that resource's limit, with
        // only the form being newer.
        if (const auto pairs = ruzad_ived::plugins::craft::page::craft_request::craft_request_resources(working);
            pairs && !pairs->empty())
        {
            std::vector<std::uint32_t> ids;
            std::vector<page_craft::ResourceLimit> limits;
            for (const auto& [id, amount] : *pairs)
            {
                ids.push_back(id);
                limits.emplace_back(id, amount);
            }
            next = page_craft::build_craft_start_url(form, ids, limits);
        }
        // Gives up at once when no new request can be built, otherwise after the last attempt.
        // With three attempts, bounces 1 and 2 are each followed by a 400 ms pause and a retry,
        // and bounce 3 is answered as unconfirmed.
        if (!next || attempt >= PROCESS_ATTEMPTS)
        {
            common::log::debug(
                LOG_TARGET,
                "craft: FRES process bounced to the resource page on attempt {}/{} — unconfirmed (genuine depletion "
                "or an unresolved vcode race); the driver will confirm",
                attempt,
                PROCESS_ATTEMPTS);
            return kinds::CraftUnconfirmed{};
        }
        common::log::debug(
            LOG_TARGET,
            "craft: FRES process bounced to the resource page (attempt {}/{}) — re-seeded a fresh vcode, retrying in "
            "place",
            attempt,
            PROCESS_ATTEMPTS);
        working = std::move(*next);
        pause(ports);
    }
}

kinds::CraftStepReply craft_apply(
    const CraftPorts& ports,
    const CraftSlots& slots,
    const std::string& url,
    const std::vector<std::uint32_t>& sources)
{
    // Read before the request and compared before the store further down, which replaces the
    // remembered form with the new one.
    const auto snapshot = craft_slots::read_craft_page_slot(slots.page);
    auto read = read_workshop(ports, url, "craft_apply", "apply", UNEXPECTED_APPLY);
    if (!read)
    {
        return stopped<kinds::CraftStepReply>(std::move(read.error()));
    }
    const FresSelection& selection = read->selection;
    // An empty rack after an apply means that the recipe used the last resources, so it counts as
    // a success.
    if (std::holds_alternative<RackEmpty>(selection))
    {
        common::log::info(LOG_TARGET, "craft: the apply drained the rack — recording the craft and ending the run");
        return kinds::CraftApplied{};
    }
    if (std::holds_alternative<NoResourceForm>(selection))
    {
        return kinds::CraftFailed{std::string(UNEXPECTED_APPLY)};
    }
    const page_craft::FresForm& form = std::get<ResourceForm>(selection).form;
    // Each condition guards the verdict: a running craft shows that the recipe was accepted, an
    // empty source list would make the comparison true by itself, and without a remembered form
    // there is nothing to compare with.
    const bool none =
        form.seconds_left == 0 && !sources.empty() && snapshot && nothing_consumed(snapshot->form, form, sources);
    craft_slots::store_craft_page_slot(slots.page, form);
    if (none)
    {
        common::log::warn(
            LOG_TARGET,
            "craft: apply consumed none of the recipe's sources ({}) — the workshop made nothing",
            sources);
        return kinds::CraftNothingConsumed{};
    }
    return kinds::CraftApplied{};
}

kinds::CraftPageReply dwarf_get_recipes(const CraftPorts& ports, const CraftSlots& slots, std::uint32_t category)
{
    for (std::uint32_t attempt = 1;; ++attempt)
    {
        // Each attempt starts with the main page, and the cooldown and access code are read from
        // the slot only afterwards. Nothing here copies the page into the slot; the load through
        // the proxy is relied on for that, so the port must be set and the order kept.
        const auto shop = ports.main_via_proxy();
        if (shows_captcha(shop.body, PageKind::Variant::DwarfShop))
        {
            return kinds::CraftCaptcha{};
        }
        if (proxy::after_load::shows_expired_session(shop.body))
        {
            // The page came through the proxy, whose hook starts the relogin.
            return session_ended("dwarf shop");
        }
        if (!shop.page || shop.page->variant != PageKind::Variant::DwarfShop)
        {
            return kinds::CraftFailed{"мастерская не на экране"};
        }
        // Tested before the code is looked up: while the building cools down, the wait is answered
        // without a recipe request.
        if (const std::uint32_t cooling = craft_slots::dwarf_shop_cooldown(slots.dwarf_shop); cooling > 0)
        {
            common::log::debug(
                LOG_TARGET,
                "craft: dwarf getRecipes(cat {}) — building cooling {}s after re-seed, waiting",
                category,
                cooling);
            return kinds::CraftWaiting{cooling};
        }
        const auto code = craft_slots::dwarf_shop_vcode(slots.dwarf_shop, "getRecipes");
        if (!code)
        {
            common::log::warn(
                LOG_TARGET,
                "craft: dwarf getRecipes(cat {}) — no getRecipes vcode after main.php re-seed",
                category);
            return kinds::CraftFailed{"нет кода доступа к рецептам мастерской"};
        }
        const std::string path = fmt::format(
            "gameplay/ajax/event.php?type=dwarfshop&action=getRecipes&categoryId={}&vcode={}&r={}",
            category,
            common::percent::percent_encode(*code),
            action_queue::util::cache_buster_value());
        auto body = action_queue::util::get_body(ports.game, upstream(ports, path), "dwarf_recipes");
        if (!body)
        {
            return kinds::CraftFailed{std::move(body.error())};
        }
        if (shows_captcha(*body, PageKind::Variant::DwarfShop))
        {
            return kinds::CraftCaptcha{};
        }
        auto reply = ruzad_ived::plugins::craft::recipes::parse_recipes_reply(*body);
        if (!reply)
        {
            // Asked only once the parse has failed. A body that is neither an expired session nor
            // an "F5" yields nothing, and the plain failure below is reported.
            if (auto ended = ended_session_reply(ports, *body, "dwarf recipes"))
            {
                return std::move(*ended);
            }
            common::log::warn(LOG_TARGET, "craft: dwarf recipes parse failed: {}", reply.error().text());
            return kinds::CraftFailed{std::string(UNEXPECTED_WORKSHOP)};
        }
        // A cooldown beyond the field's range waits as long as it can, never as its low bits.
        const auto time_left = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(reply->time_left, std::numeric_limits<std::uint32_t>::max()));
        // Done before the outcome is chosen, so the new codes and cooldown are kept even when the
        // reply ends in a wait or a retry. A cooldown of 4294967296 arrives here as 4294967295;
        // its low bits would be 0, which reads as ready.
        craft_slots::update_dwarf_shop_state(slots.dwarf_shop, reply->actions, time_left);
        std::vector<std::string> listed;
        for (const auto& recipe : reply->recipes)
        {
            listed.push_back(fmt::format("{}:{}", recipe.id, recipe.can_craft ? 1 : 0));
        }
        common::log::debug(
            LOG_TARGET,
            "craft: dwarf getRecipes(cat {}) -> {} recipe(s), cooldown {}s [{}]",
            category,
            reply->recipes.size(),
            time_left,
            fmt::join(listed, ","));
        // A cooldown outranks the list: recipes that came with it are dropped, and the caller has
        // to ask again after the wait.
        if (time_left > 0)
        {
            return kinds::CraftWaiting{time_left};
        }
        if (!reply->recipes.empty())
        {
            return kinds::CraftRecipes{std::move(reply->recipes)};
        }
        const auto message = first_text(reply->messages);
        if (attempt < RECIPE_ATTEMPTS)
        {
            common::log::debug(
                LOG_TARGET,
                "craft: dwarf getRecipes(cat {}) empty at cooldown 0 (attempt {}/{}) — degenerate reply (stale "
                "getRecipes vcode / cooldown-boundary race); re-seeding and retrying in place. m: {}",
                category,
                attempt,
                RECIPE_ATTEMPTS,
                message.value_or("<none>"));
            pause(ports);
            // Repeats the whole body, main page included, so the second attempt works with
            // whatever code that load leaves in the slot. With two attempts there is one retry at
            // most.
            continue;
        }
        common::log::warn(
            LOG_TARGET,
            "craft: dwarf getRecipes(cat {}) returned an empty recipe list at cooldown 0 on all {} attempts — "
            "degenerate reply (stale getRecipes vcode / cooldown-boundary race); surfacing to the process-retry "
            "budget. m: {}",
            category,
            RECIPE_ATTEMPTS,
            message.value_or("<none>"));
        if (message)
        {
            // The game's message may hold markup, so the failure carries it as plain text, while
            // the log above keeps it as received.
            return kinds::CraftFailed{"мастерская: " + ruzad_ived::page::text::html_to_text(*message)};
        }
        return kinds::CraftFailed{"мастерская вернула пустой список рецептов"};
    }
}

kinds::CraftStepReply dwarf_craft(const CraftPorts& ports, const CraftSlots& slots, std::uint64_t recipe_id)
{
    // The code is specific to the recipe: id 42 looks up "craft_42". Without one, the order fails
    // before anything is sent.
    const auto code = craft_slots::dwarf_shop_vcode(slots.dwarf_shop, fmt::format("craft_{}", recipe_id));
    if (!code)
    {
        return kinds::CraftFailed{fmt::format("нет кода доступа для крафта рецепта {}", recipe_id)};
    }
    // The code goes into a form body here, encoded as cp1251, unlike the percent-encoded query of
    // the recipe request.
    const std::string body = fmt::format(
        "type=dwarfshop&action=craft&recipeId={}&vcode={}&r={}",
        recipe_id,
        ruzad_ived::page::util::url_encode_cp1251(*code, U'+'),
        action_queue::util::cache_buster_value());
    auto posted = action_queue::util::post_game_form(ports.game, "gameplay/ajax/event.php", body, "dwarf craft");
    if (!posted)
    {
        return kinds::CraftFailed{"крафт в мастерской: " + player_actions::executor::post_failure_text(posted.error())};
    }
    if (shows_captcha(*posted, PageKind::Variant::DwarfShop))
    {
        return kinds::CraftCaptcha{};
    }
    auto reply = ruzad_ived::page::mtower::parse_time_left_reply(*posted);
    if (!reply)
    {
        if (auto ended = ended_session_reply(ports, *posted, "dwarf craft"))
        {
            return std::move(*ended);
        }
        common::log::warn(LOG_TARGET, "craft: dwarf craft reply parse failed: {}", reply.error().text());
        return kinds::CraftFailed{std::string(UNEXPECTED_WORKSHOP)};
    }
    // Updated before the message is tested, so a rejected order also leaves its codes and cooldown
    // in the slot for the next step.
    craft_slots::update_dwarf_shop_state(slots.dwarf_shop, reply->fields, reply->time_left);
    common::log::debug(
        LOG_TARGET,
        "craft: dwarf craft(recipe {}) -> cooldown {}s, message: {}",
        recipe_id,
        reply->time_left,
        reply->message.value_or("<none>"));
    // The message is the only sign that the order was carried out. Its absence is a rejection, not
    // a failure, and no retry is made here; the caller decides.
    if (!reply->message)
    {
        common::log::warn(
            LOG_TARGET,
            "craft: dwarf craft(recipe {}) returned no result — rejected craft (stale/raced vcode); re-processing",
            recipe_id);
        return kinds::CraftRejected{};
    }
    return kinds::CraftCrafted{.message = std::move(*reply->message), .cooldown = reply->time_left};
}

} // namespace rozuz_ovezoz::plugins::craft::executor
