// The consumable executor: a catalog consumable used up to 99 times in one
// busy period, each use read back from the game's answer.

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items_internal.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_items
{

namespace excursion = action_queue::excursion;
namespace items_kinds = action_queue::executors::items_kinds;
namespace session = action_queue::executors::session;
namespace util = action_queue::util;

namespace
{

namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace inv_page = ruzad_ived::plugins::inventory::page::inventory;
namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
namespace text = ruzad_ived::page::text;
using excursion::SettleMode;

// Upper bound for one request; it also keeps the count and `uses_` well inside a `std::uint8_t`.
constexpr std::uint8_t MAX_USES = 99;
// Shared by the whole run: a counted use does not give the retries back.
constexpr std::uint8_t RACE_RETRIES = 2;
// Most stems drop their first letter so that one entry matches both the capitalised and the
// lower-case word, since the search is byte-exact: "шибк" is found in "Ошибка" and in "ошибка".
constexpr std::array<std::string_view, 8> REFUSAL_MARKERS =
    {"шибк", "евозможно", "ельзя", "е может", "редел", "одожд", "нимание", "лишком"};

// Searches the undecoded answer, so callers pass the raw page and not the text made by
// `decode_cp1251`.
bool is_inventory_page(std::string_view raw)
{
    return raw.find(inv_page::INVENTORY_MARKER) != std::string_view::npos;
}

} // namespace

// Reads the setting at each call. The runner asks once, in its constructor, so a change made while
// a run is under way takes effect with the next run.
bool keeps_last_charge(settings::PlayerSettings& player, std::string_view id)
{
    const auto list = proxy::script_block::read_setting_string_list(player, "inventory", "keepLastCharge");
    return std::ranges::find(list, id) != list.end();
}

// Zero means one use and anything above the cap is cut to it: 0 gives 1, 7 stays 7, 150 gives 99.
// The runner and the first busy event both go through here, so the total shown matches the total
// attempted.
std::uint8_t clamp_use_count(std::uint8_t count)
{
    return count == 0 ? 1 : std::min(count, MAX_USES);
}

namespace
{

// The game's likely refusal wording around its markers, at most three.
std::vector<std::string> refusal_hints(std::string_view reply)
{
    std::vector<std::string> hints;
    for (const std::string_view marker : REFUSAL_MARKERS)
    {
        if (hints.size() >= 3)
        {
            break;
        }
        // Only the first occurrence of each marker is looked at, so a marker adds one hint at
        // most.
        const auto at = reply.find(marker);
        if (at == std::string_view::npos)
        {
            continue;
        }
        // Offsets are bytes of the decoded text. "шибк" takes 8 bytes in UTF-8, so a match at 1000
        // asks for the stretch from 880 to 1208, before the ends are moved to character
        // boundaries. Two markers in one sentence can give different windows; only identical texts
        // are dropped below.
        std::string hint = text::html_to_text(detail::window_around(reply, at, at + marker.size(), 120, 200));
        if (!hint.empty() && std::ranges::find(hints, hint) == hints.end())
        {
            hints.push_back(std::move(hint));
        }
    }
    return hints;
}

// One run of `use_consumable`; each end of an attempt is a method.
class ConsumableRunner
{
public:
    // Keeps references to `ports` and `input`, and `name_` refers to the catalog entry's own text,
    // so all of them must outlive the runner. The count, the keep rule and the category text are
    // fixed here for the whole run.
    ConsumableRunner(const ConsumablePorts& ports, const ConsumableRunInput& input)
        : ports_(ports)
        , input_(input)
        , label_(input.label)
        , name_(input.entry.name)
        , count_(clamp_use_count(input.count))
        , keep_(keeps_last_charge(*ports.player, input.entry.id))
        , category_(category_text(input.entry.view))
    {}

    // `attempt` returns nothing both after a counted use and after a stale-code retry, and only
    // the first moves `uses_`. A run of 3 with one retry therefore sends four requests and still
    // reports 3. The loop ends because retries are capped and any other result is an ending.
    ConsumableRun run()
    {
        while (uses_ < count_)
        {
            if (auto end = attempt())
            {
                return std::move(*end);
            }
        }
        return used();
    }

private:
    // A use ready to send, together with the page it was read from. The answer is later compared
    // with that page, so the two must stay paired.
    struct Found
    {
        ResolvedItemUse use;
        std::string page; // raw
        // True when the page was the answer to an earlier send, false when the inventory was
        // opened for this attempt. It decides how an answer that is not an inventory page is
        // treated.
        bool on_reused = false;
    };

    // Copies `last_page_` into the result, so a caller that has a newer page must store it before
    // calling this.
    ConsumableRun outcome(items_kinds::ConsumableUseOutcome value)
    {
        return {std::move(value), last_page_};
    }

    // `uses` travels with the text because `run_use_consumable` decides by it: above zero becomes
    // an interruption, zero a plain failure.
    ConsumableRun failure(std::string text, std::uint8_t uses)
    {
        return {std::unexpected(ConsumableRunFailure{std::move(text), uses}), last_page_};
    }

    ConsumableRun used()
    {
        common::log::info(LOG_TARGET, "{}: used «{}» ×{}", label_, name_, uses_);
        return outcome(items_kinds::ConsumableUsed{uses_});
    }

    // Running dry after at least one use is a success with a smaller number: 10 asked and 4 in
    // stock gives `ConsumableUsed{4}`. In that case `page` is dropped and the last answer stays
    // the landing page. Only a run without any use goes on to find out why the item could not be
    // used.
    ConsumableRun nothing_to_use(std::string page)
    {
        if (uses_ > 0)
        {
            common::log::debug(LOG_TARGET, "{}: «{}» stock exhausted after {} use(s)", label_, name_, uses_);
            return used();
        }
        const std::string page_text = text::decode_cp1251(page);
        const auto [presence, at] = use_page::check_item_presence(input_.entry, page_text, keep_);
        // The page is moved only after decoding; `page_text` is a separate string, so `at` stays a
        // valid offset into it for the excerpt below.
        last_page_ = std::move(page);
        switch (presence)
        {
            case use_page::ItemPresence::Absent:
                common::log::warn(
                    LOG_TARGET,
                    "{}: «{}» not carried — row absent from inventory {} ({} bytes, {})",
                    label_,
                    name_,
                    category_,
                    last_page_->size(),
                    count_use_buttons(page_text));
                // The flag separates the two empty cases: false when the item is not there at all,
                // true when only charges held back by the setting remain.
                return outcome(items_kinds::ConsumableOutOfStock{false});
            case use_page::ItemPresence::KeptLastCharges:
                common::log::info(
                    LOG_TARGET,
                    "{}: «{}» carried only as kept last charges — not spending them",
                    label_,
                    name_);
                return outcome(items_kinds::ConsumableOutOfStock{true});
            // The row exists but no use could be resolved from it, which is reported after the
            // switch as not usable now, not as out of stock.
            case use_page::ItemPresence::Present:
                break;
        }
        common::log::warn(
            LOG_TARGET,
            "{}: «{}» listed in {} but offers no use button ({} bytes, {}) — row: {}",
            label_,
            name_,
            category_,
            last_page_->size(),
            count_use_buttons(page_text),
            redacted_excerpt(page_text, at));
        return outcome(items_kinds::ConsumableNotUsableNow{});
    }

    // Without a use the failure is the run's; after one, the run was interrupted.
    ConsumableRun interrupted(std::string text)
    {
        if (uses_ > 0)
        {
            common::log::info(LOG_TARGET, "{}: «{}» interrupted after {} use(s) — {}", label_, name_, uses_, text);
        }
        return failure(std::move(text), uses_);
    }

    // Returns the same failure as `interrupted`, but logs the category that no longer opened; the
    // caller's text goes into the result in both cases.
    ConsumableRun no_inventory(std::string text)
    {
        if (uses_ == 0)
        {
            return failure(std::move(text), 0);
        }
        common::log::info(
            LOG_TARGET,
            "{}: «{}» interrupted after {} use(s) — {} no longer an inventory page (fight/cooldown?)",
            label_,
            name_,
            uses_,
            category_);
        return failure(std::move(text), uses_);
    }

    // The use to send, or how the attempt ended.
    std::variant<Found, ConsumableRun> find_use()
    {
        // The previous answer is tried first, which saves opening the inventory between two uses.
        // A fresh page is the fallback and the only source on the first attempt.
        if (reusable_)
        {
            std::string page = std::move(*reusable_);
            // Moving the string out leaves the optional engaged, so it is reset explicitly;
            // otherwise the next attempt would take an empty page for a reusable one.
            reusable_.reset();
            // No page is opened on this path, so the guard is checked here by hand;
            // `open_inventory_page` below receives the guard itself.
            if (auto refusal = session::check_action_guard(ports_.inventory.session, input_.guard, label_))
            {
                return interrupted(std::move(*refusal));
            }
            const std::string page_text = text::decode_cp1251(page);
            if (auto use = use_page::resolve_item_use(input_.entry, page_text, keep_))
            {
                return Found{std::move(*use), std::move(page), true};
            }
            // With the keep rule on, a page that shows only held-back charges is already a final
            // answer, so no second page is fetched. Every other miss falls through to a fresh
            // opening, since absence from a use response is not taken as proof that the stock is
            // gone.
            if (keep_ && use_page::check_item_presence(input_.entry, page_text, true).first ==
                             use_page::ItemPresence::KeptLastCharges)
            {
                return nothing_to_use(std::move(page));
            }
            common::log::info(
                LOG_TARGET,
                "{}: «{}» not on the reused use response ({} bytes) — re-fetching {} before calling it exhausted",
                label_,
                name_,
                page.size(),
                category_);
        }
        auto page = session::open_inventory_page(ports_.inventory.session, input_.guard, label_, input_.entry.view);
        if (page)
        {
            if (auto use = use_page::resolve_item_use(input_.entry, text::decode_cp1251(*page), keep_))
            {
                return Found{std::move(*use), std::move(*page), false};
            }
            return nothing_to_use(std::move(*page));
        }
        const session::InventoryOpenError& error = page.error();
        if (const auto* refusal = std::get_if<session::OpenUnavailable>(&error))
        {
            return interrupted(refusal->text);
        }
        // After a use, a failed opening is an interruption, not a finished run.
        if (const auto* failed = std::get_if<session::OpenFailed>(&error))
        {
            return interrupted(failed->text);
        }
        if (std::holds_alternative<session::OpenBattleInterrupted>(error) && uses_ == 0)
        {
            return failure(session::inventory_open_message(error), 0);
        }
        // Takes the opening errors not handled above, including a battle that began after some
        // uses were already counted.
        return no_inventory(session::inventory_open_message(error));
    }

    // One find, send and judge cycle. An empty result tells `run` to go round again; a value ends
    // the run.
    std::optional<ConsumableRun> attempt()
    {
        auto found = find_use();
        if (auto* end = std::get_if<ConsumableRun>(&found))
        {
            return std::move(*end);
        }
        Found& use = std::get<Found>(found);
        // Read just before the send and again right after it, so an increase means a frame render
        // landed while the request was under way. `judge_refusal` uses the pair to tell a stale
        // code from a real refusal.
        const std::uint64_t epoch = render_epoch(*ports_.inventory.session.game.state);
        auto answer = executor_item_use::use_item_wire(ports_.use, label_, use.use.wire);
        if (!answer)
        {
            // No answer came back, so the page the use was found on becomes the landing page.
            last_page_ = std::move(use.page);
            return interrupted(std::move(answer.error()));
        }
        const std::uint64_t epoch_after = render_epoch(*ports_.inventory.session.game.state);
        const bool reply_inventory = is_inventory_page(*answer);
        // A use taken from a reused page ends the run here, uncounted, and `last_page_` keeps the
        // earlier answer. After a fresh opening the same kind of answer still goes to the parser,
        // which can find a result or a limit message in it.
        if (!reply_inventory && use.on_reused)
        {
            common::log::info(
                LOG_TARGET,
                "{}: «{}» interrupted after {} use(s) — the use response was not an inventory page (fight/cooldown?)",
                label_,
                name_,
                uses_);
            return failure(fmt::format("ответ не является страницей инвентаря ({} байт)", answer->size()), uses_);
        }
        const std::string answer_text = text::decode_cp1251(*answer);
        // The parser gets the pages from before and after the use, both decoded, because it may
        // have to compare them when the answer carries no message.
        const ItemUseReply reply =
            consumables::parse_item_use_reply(use.use, text::decode_cp1251(use.page), answer_text);
        if (const auto* limit = std::get_if<consumables::ReplyLimitReached>(&reply))
        {
            common::log::warn(
                LOG_TARGET,
                "{}: «{}» refused after {} use(s) — {}",
                label_,
                name_,
                uses_,
                limit->message);
            last_page_ = std::move(*answer);
            // Uses made before the limit stay in the outcome: a limit met on the fourth send
            // reports 3.
            return outcome(items_kinds::ConsumableRefused{limit->message, uses_});
        }
        if (const auto* refused = std::get_if<consumables::ReplyRefused>(&reply))
        {
            // `answer` can be moved here because `answer_text` is its own decoded string and
            // `reply_inventory` was worked out earlier.
            return judge_refusal(refused->text, std::move(*answer), answer_text, epoch, epoch_after, reply_inventory);
        }
        // Falls through to the counting below, so the reported number can include uses that
        // neither a message nor the durability confirmed.
        if (std::holds_alternative<consumables::ReplyUnverified>(reply))
        {
            common::log::debug(
                LOG_TARGET,
                "{}: «{}» use #{} unverified (no message + durability unreadable) — counting optimistically",
                label_,
                name_,
                uses_ + 1);
        }
        // `uses_` is not yet raised, hence the plus one. With a count of 3 the answer is kept
        // after the first and second use and not after the third. It is copied because the same
        // answer also becomes the landing page.
        if (reply_inventory && uses_ + 1 < count_)
        {
            reusable_ = *answer;
        }
        last_page_ = std::move(*answer);
        // Raised before the busy event so that the event shows this use as done.
        ++uses_;
        util::emit_busy_state(
            *ports_.inventory.session.busy.sink,
            CONSUMABLE_BUSY_EVENT,
            {.active = true,
             .title = input_.busy.title(),
             .item = std::string(name_),
             .stage = {},
             .used = uses_,
             .count = count_});
        // The callback is optional; an empty one is skipped, as with the other hooks in `ports`.
        if (ports_.lift_latches)
        {
            ports_.lift_latches(input_.entry);
        }
        record_consumable_spent(ports_, name_);
        return std::nullopt;
    }

    // Sorts a refusal by the render epochs. If the epoch moved, the code may have been replaced
    // under the request, and the use is retried or reported as interrupted. If it did not, the
    // refusal is taken as the game's own and ends the run as not confirmed.
    std::optional<ConsumableRun> judge_refusal(
        const std::string& message,
        std::string answer,
        const std::string& answer_text,
        std::uint64_t epoch,
        std::uint64_t epoch_after,
        bool reply_inventory)
    {
        // A copy, because the retry below still needs `answer` itself.
        last_page_ = answer;
        if (epoch_after > epoch)
        {
            // A retry needs an inventory page, as the next code is read from this very answer.
            // With two retries allowed, the first and second stale answers go round again and the
            // third ends the run.
            if (reply_inventory && race_retries_ < RACE_RETRIES)
            {
                ++race_retries_;
                common::log::warn(
                    LOG_TARGET,
                    "{}: «{}» — {} iframe render(s) landed between lifting the vcode and spending it (epoch {} -> "
                    "{}); the use changed nothing ({}), retrying {}/{}",
                    label_,
                    name_,
                    epoch_after - epoch,
                    epoch,
                    epoch_after,
                    message,
                    race_retries_,
                    RACE_RETRIES);
                reusable_ = std::move(answer);
                return std::nullopt;
            }
            common::log::warn(
                LOG_TARGET,
                "{}: «{}» — vcode rotated out by an iframe render on every attempt after {} use(s) ({}); retrying "
                "later",
                label_,
                name_,
                uses_,
                message);
            // Reached when the retries are spent, or at once when the answer is no inventory page
            // to retry from.
            return outcome(items_kinds::ConsumableInterrupted{uses_});
        }
        common::log::warn(LOG_TARGET, "{}: «{}» use not confirmed after {} use(s) — {}", label_, name_, uses_, message);
        // The hints only feed the log; they do not change the outcome.
        const auto hints = refusal_hints(answer_text);
        for (const std::string& hint : hints)
        {
            common::log::warn(LOG_TARGET, "{}: «{}» refusal hint: {}", label_, name_, hint);
        }
        if (hints.empty())
        {
            common::log::warn(LOG_TARGET, "{}: «{}» — no candidate refusal message on the use response", label_, name_);
        }
        return outcome(items_kinds::ConsumableNotConfirmed{uses_});
    }

    const ConsumablePorts& ports_;
    const ConsumableRunInput& input_;
    std::string_view label_;
    std::string_view name_;
    std::uint8_t count_;
    bool keep_;
    std::string category_;
    // Counted uses only; never above `count_`.
    std::uint8_t uses_ = 0;
    std::uint8_t race_retries_ = 0;
    // The landing page handed back with each ending. It stays empty when the run ends before any
    // page was stored, for example when the first opening fails.
    std::optional<std::string> last_page_;
    // Filled by a counted use with more to come or by a stale-code retry, and emptied by the next
    // `find_use`.
    std::optional<std::string> reusable_;
};

// Picks the number by the presence of a `uses` member, so an alternative that has one is covered
// without a change here, and one without it counts as zero.
std::uint8_t uses_of(const items_kinds::ConsumableUseOutcome& outcome)
{
    return std::visit(
        [](const auto& value) -> std::uint8_t {
            if constexpr (requires { value.uses; })
            {
                return value.uses;
            }
            else
            {
                return 0;
            }
        },
        outcome);
}

} // namespace

ConsumableRun use_consumable(const ConsumablePorts& ports, const ConsumableRunInput& input)
{
    return ConsumableRunner(ports, input).run();
}

void observe_vitals_after_use(const ConsumablePorts& ports, const std::optional<std::string>& page)
{
    settings::push_state::PushState& push = *ports.push;
    // Copies the value out; the lock is a temporary released at the end of this statement, so it
    // is not held during the parsing or the callback.
    const auto stored =
        *rozuz_ovezoz::locks::lock_named(push.elixir_last_config, settings::push_state::ELIXIR_LAST_CONFIG_SLOT);
    const settings::push_state::RestoreElixirConfig config =
        stored.value_or(settings::push_state::RestoreElixirConfig{});
    if ((!config.hp_enabled && !config.mp_enabled) || push.elixir_out_of_stock.load())
    {
        return;
    }
    // Without vitals on the landing page the check reads them itself.
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals;
    if (page)
    {
        const std::string page_text = text::decode_cp1251(*page);
        // Two forms of the vitals are tried in turn; the second is read only if the first is not
        // on the page.
        vitals = ruzad_ived::page::vitals::parse_ins_hp(page_text);
        if (!vitals)
        {
            vitals = ruzad_ived::page::vitals::parse_inshp(page_text);
        }
    }
    if (ports.elixir_observe)
    {
        ports.elixir_observe(config, vitals, "item-use");
    }
}

items_kinds::ConsumableUseOutcome run_use_consumable(
    const ConsumablePorts& ports,
    std::string_view item_id,
    std::uint8_t count)
{
    // Looked up before the busy state is raised, so an unknown id shows nothing to the player.
    const ConsumableDef* entry = consumables::find_consumable(item_id);
    if (entry == nullptr)
    {
        return items_kinds::ConsumableFailed{fmt::format("unknown consumable id: {}", item_id)};
    }
    util::BusyGuard busy(ports.inventory.session.busy, CONSUMABLE_BUSY_EVENT, "");
    util::emit_busy_state(
        *ports.inventory.session.busy.sink,
        CONSUMABLE_BUSY_EVENT,
        {.active = true,
         .title = {},
         .item = std::string(entry->name),
         .stage = {},
         .used = 0,
         .count = clamp_use_count(count)});
    ConsumableRun run = use_consumable(
        ports,
        {.guard = session::GuardLevel::Light, .label = "timers", .entry = *entry, .busy = busy, .count = count});
    // Runs for every ending, success or failure, and before the result is translated, so the
    // excursion is closed even when no item was used.
    session::settle_excursion(ports.inventory.session, run.last_page, "timers", SettleMode::RestoreAndReload);
    // A failure after 3 uses becomes `ConsumableInterrupted{3}` and its text is dropped; with 0
    // uses it becomes `ConsumableFailed` with the text.
    items_kinds::ConsumableUseOutcome outcome =
        run.result ? std::move(*run.result)
        : run.result.error().uses > 0
            ? items_kinds::ConsumableUseOutcome{items_kinds::ConsumableInterrupted{run.result.error().uses}}
            : items_kinds::ConsumableUseOutcome{items_kinds::ConsumableFailed{std::move(run.result.error().text)}};
    // Tests the count and not the kind of outcome, so a refused or interrupted run that used
    // something is observed too.
    if (uses_of(outcome) > 0)
    {
        observe_vitals_after_use(ports, run.last_page);
    }
    // Comes last, so the busy state covers the settling and the vitals check as well.
    util::finish_busy(std::move(busy));
    return outcome;
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_items
