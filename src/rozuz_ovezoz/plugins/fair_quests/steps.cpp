/*
 * Carries out the fair-quest steps of a sequence: check the offer, buy signs, count items, take
 * quests, hand them in. Each step sends its requests to the dispatcher's queue, waits for the
 * typed reply and turns it into a step outcome. The steps talk to each other only through the
 * shared state: the check fills the chosen quest ids, the shop stores the signs bought, the item
 * count narrows the ids to what can be paid for, the take records what was taken, and the hand-in
 * consumes that record. They therefore depend on running in that order, with the check first
 * because it clears the state.
 */
#include "rozuz_ovezoz/plugins/fair_quests/steps.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::steps
{

namespace
{

namespace fq = ruzad_ived::plugins::fair_quests;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace control = sequences::control;
namespace outcome = sequences::outcome;
namespace waits = sequences::waits;
using quest_state::load_fair_carried;
using quest_state::load_fair_list;
using quest_state::load_fair_signs;
using quest_state::reset_fair_quest_state;
using quest_state::store_fair_carried;
using quest_state::store_fair_list;
using quest_state::store_fair_signs;

// Sent as the purchase's `cat_id`; the same number as the default in `FairShopBuy`.
constexpr std::uint32_t SHOP_CATEGORY = 60;

// Ids 7 and 9 give "7, 9"; an empty span gives an empty string.
std::string join_ids(std::span<const std::uint32_t> ids)
{
    return fmt::format("{}", fmt::join(ids, ", "));
}

// Names each quest by its reward text, since that is what the player reads; the pointers must not
// be null.
std::string quoted_names(std::span<const FairQuest* const> quests)
{
    std::string out;
    for (const FairQuest* quest : quests)
    {
        out += out.empty() ? "" : ", ";
        out += fmt::format("«{}»", quest->reward);
    }
    return out;
}

std::string title(bool holiday)
{
    return holiday ? std::string("Квесты ярмарки (Хэллоуин)") : std::string("Квесты ярмарки");
}

bool contains(std::span<const std::uint32_t> ids, std::uint32_t id)
{
    return std::ranges::find(ids, id) != ids.end();
}

// A name that was not counted reads as 0, so a message can list an item the character has none of.
// With duplicate names the first entry wins.
std::uint32_t carried_count(std::span<const std::pair<std::string, std::uint32_t>> counted, std::string_view name)
{
    const auto found = std::ranges::find_if(counted, [&](const auto& pair) { return pair.first == name; });
    return found == counted.end() ? 0 : found->second;
}

// Turns the stored name and count pairs into the form the quest planner takes, keeping order and
// duplicates.
std::vector<fq::StockEntry> as_stock(std::span<const std::pair<std::string, std::uint32_t>> counted)
{
    std::vector<fq::StockEntry> stock;
    stock.reserve(counted.size());
    for (const auto& [name, count] : counted)
    {
        stock.push_back({.name = name, .count = count});
    }
    return stock;
}

// The readiness wait's end of the step, if it ended it.
std::optional<StepOutcome> not_ready(RunContext& run)
{
    auto ready = waits::readiness_wait(run);
    if (auto* ended = std::get_if<StepOutcome>(&ready))
    {
        return std::move(*ended);
    }
    return std::nullopt;
}

// Used when no quest is left to work on. The sequence jumps behind its hand-in step, so the shop,
// count and take steps between are not run; without a hand-in step ahead there is nowhere to jump
// and the step simply ends as done.
StepOutcome skip_or_done(const RunContext& run)
{
    if (const auto past = past_hand_in(run.sequence.steps, run.index))
    {
        return outcome::SkipTo{*past};
    }
    return outcome::Done{};
}

std::string counted_debug(std::span<const std::pair<std::string, std::uint32_t>> counted)
{
    std::vector<std::string> parts;
    for (const auto& [name, count] : counted)
    {
        parts.push_back(fmt::format("(\"{}\", {})", name, count));
    }
    return fmt::format("[{}]", fmt::join(parts, ", "));
}

} // namespace

// Searches from `from` inclusive and returns the index after the first hand-in step. With the
// hand-in at index 4 and `from` 2 the result is 5, which equals the number of steps when the
// hand-in is the last one.
std::optional<std::size_t> past_hand_in(std::span<const seq::ActionStep> steps, std::size_t from)
{
    for (std::size_t i = from; i < steps.size(); ++i)
    {
        if (std::holds_alternative<seq::HandInFairQuests>(steps[i]))
        {
            return i + 1;
        }
    }
    return std::nullopt;
}

// Builds the player's line about quests that were wanted but are not on offer. Wording follows the
// number of missing quests, and the first missing quest alone decides whether the holiday title is
// used. An empty `missing` counts as plural and not a holiday.
std::string not_offered_message(std::span<const FairQuest* const> missing, bool nothing_offered)
{
    const bool one = missing.size() == 1;
    const std::string_view offered_word = one ? "предлагается" : "предлагаются";
    const std::string_view pronoun = one ? "его" : "их";
    const std::string_view effect = one ? "эффект ещё действует" : "эффекты ещё действуют";
    const bool holiday = !missing.empty() && missing.front()->seasonal;
    // Only a holiday with nothing on offer at all suggests that the holiday is over; if some quest
    // is still offered, the holiday must be running, so the text blames the effect alone.
    const std::string reason = nothing_offered && holiday ? fmt::format("праздник закончился или {}", effect)
                                                          : fmt::format("{} {}", pronoun, effect);
    // The remark that no signs are bought fits only an empty offer, because with a partial offer
    // the shop step still runs. For one missing ordinary quest and nothing offered, the line ends
    // "видимо, его эффект ещё действует. Знаки не покупаю."
    const std::string_view suffix = nothing_offered && !holiday ? " Знаки не покупаю." : "";
    return fmt::format(
        "{}: {} сейчас не {} — видимо, {}.{}",
        title(holiday),
        quoted_names(missing),
        offered_word,
        reason,
        suffix);
}

// Builds the player's line about quests dropped for want of items. It lists the carried amounts
// only for items of the dropped quests, not for everything counted.
std::string lacking_items_message(
    std::span<const FairQuest* const> lacking,
    std::span<const std::pair<std::string, std::uint32_t>> counted)
{
    std::vector<std::uint32_t> ids;
    for (const FairQuest* quest : lacking)
    {
        ids.push_back(quest->id);
    }
    std::string have;
    // The item names come from the planner's own lookup by id, so they match the names that were
    // asked of the inventory and `carried_count` finds them by exact comparison.
    for (const std::string_view name : fq::fair_quest_items(ids))
    {
        have += have.empty() ? "" : ", ";
        have += fmt::format("«{}» — {}", name, carried_count(counted, name));
    }
    const bool holiday = !lacking.empty() && lacking.front()->seasonal;
    return fmt::format(
        "{}: не хватает предметов (с собой {}) — {} {}.",
        title(holiday),
        have,
        lacking.size() == 1 ? "пропускаю квест" : "пропускаю квесты",
        quoted_names(lacking));
}

// Judges a purchase by units, not by the note: having enough signs is a success even when the shop
// run ended with a message. `needed` is what all chosen quests cost, `target` what the money
// allowed.
StepOutcome shop_outcome(
    std::uint32_t bought,
    std::uint32_t needed,
    std::uint32_t target,
    const std::optional<std::string>& note)
{
    if (needed <= bought)
    {
        return outcome::Done{};
    }
    std::string tail;
    if (note)
    {
        tail = fmt::format(": {}", *note);
    }
    else if (needed > target)
    {
        // Lack of money is named only when the shop gave no message of its own. Needed 10, target
        // 4, bought 4 gives "куплено 4 из 10" with the NV remark; needed 10, target 10, bought 4
        // gives no reason at all.
        tail = ": не хватает NV";
    }
    return outcome::Incomplete{fmt::format("куплено {} из {} «{}»{}", bought, needed, fq::HONOUR_BADGE, tail)};
}

// Expects `declined` to begin with the quests the signs did not cover, `short_of_signs` of them,
// followed by those that failed at the quest giver. Declined 7, 9, 12 with a count of 1 gives "не
// хватило знаков на квесты: 7; не взяты квесты: 9, 12".
StepOutcome take_outcome(std::span<const std::uint32_t> declined, std::size_t short_of_signs)
{
    if (declined.empty())
    {
        return outcome::Done{};
    }
    // Keeps `first` and `subspan` within the span, whatever count the caller passes.
    const std::size_t split = std::min(short_of_signs, declined.size());
    std::vector<std::string> parts;
    if (split != 0)
    {
        parts.push_back(fmt::format("не хватило знаков на квесты: {}", join_ids(declined.first(split))));
    }
    if (split < declined.size())
    {
        parts.push_back(fmt::format("не взяты квесты: {}", join_ids(declined.subspan(split))));
    }
    return outcome::Incomplete{fmt::format("{}", fmt::join(parts, "; "))};
}

// The first list holds the quests that cost an item, the second all others, including ids the
// quest table does not know. Both keep the order of `taken`, and the hand-in confirms each list by
// a different request.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_hand_in(std::span<const std::uint32_t> taken)
{
    std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> out;
    for (const std::uint32_t id : taken)
    {
        const FairQuest* quest = fq::find_fair_quest(id);
        (quest != nullptr && quest->item ? out.first : out.second).push_back(id);
    }
    return out;
}

StepOutcome check_fair_quests(RunContext& run, const seq::CheckFairQuests& step, FairQuestState& state)
{
    // Cleared before the first wait, so that a step which stops or fails early leaves no ids,
    // signs or counts of an earlier run for later steps to act on.
    reset_fair_quest_state(state);
    if (auto ended = not_ready(run))
    {
        return std::move(*ended);
    }
    auto answer = waits::direct_action_wait<kinds::FairQuestMenuReply>(run, "fair-quest-menu", false, [](auto reply) {
        return kinds::FairQuestMenu{std::move(reply)};
    });
    // The answer is one of three things: an outcome that ends this step, an error text from the
    // wait, or the reply itself. The first two must be ruled out before `std::get`, which throws
    // on the wrong alternative. The other direct waits here follow the same pattern.
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    if (const auto* error = std::get_if<std::string>(&answer))
    {
        return outcome::Failed{fmt::format("квесты: {}", *error)};
    }
    const auto& reply = std::get<kinds::FairQuestMenuReply>(answer);
    std::vector<std::uint32_t> offered;
    if (const auto* list = std::get_if<kinds::FairMenuList>(&reply))
    {
        offered = fq::fair_quests_on_offer(step.quest_ids, list->quests);
    }
    else if (const auto* opened = std::get_if<kinds::FairMenuOpened>(&reply))
    {
        // A menu that opens a single quest directly is treated as a list of one, so it passes
        // through the same filter and a quest nobody asked for is still dropped. The label stays
        // empty because only the id is known.
        const std::vector<ruzad_ived::plugins::fair_quests::page::quest::QuestChoice> one{
            {.label = {}, .id = opened->qid}};
        offered = fq::fair_quests_on_offer(step.quest_ids, one);
    }
    else if (std::holds_alternative<kinds::FairNoQuestGiver>(reply))
    {
        // For seasonal quests a missing quest giver is an expected state: `offered` stays empty,
        // the player gets the not-offered line, and the sequence skips ahead. For other quests the
        // character stands on the wrong tile, which is a failure.
        if (!fq::fair_quests_seasonal(step.quest_ids))
        {
            return outcome::Failed{"на этой клетке нет квестов"};
        }
    }
    else if (const auto* refused = std::get_if<kinds::FairRefused>(&reply))
    {
        return outcome::Failed{refused->text};
    }
    else
    {
        return outcome::Failed{fmt::format("квесты: {}", std::get<kinds::FairFailed>(reply).text)};
    }
    common::log::debug(FAIR_LOG_TARGET, "fair-quests: on offer: {}", join_ids(offered));
    // Stored before the message and the skip, so later steps see exactly the offered ids, even
    // when there are none.
    store_fair_list(state.quest_ids, offered);
    const auto missing = fq::quests_not_offered(step.quest_ids, offered);
    if (!missing.empty())
    {
        control::post_line(run.ports, not_offered_message(missing, offered.empty()), FAIR_LINE_KIND);
    }
    if (offered.empty())
    {
        return skip_or_done(run);
    }
    return outcome::Done{};
}

StepOutcome fair_shop_buy(RunContext& run, FairQuestState& state)
{
    // One portion per quest paid in signs, in the order of the chosen ids. Quests that cost an
    // item are left out, as the shop is not asked for their items.
    std::vector<std::uint32_t> sign_costs;
    for (const std::uint32_t id : load_fair_list(state.quest_ids))
    {
        const FairQuest* quest = fq::find_fair_quest(id);
        if (quest != nullptr && !quest->item)
        {
            sign_costs.push_back(quest->count);
        }
    }
    // Summed in 64 bits and then capped. A 32-bit sum of 4294967295 and 1 would wrap to 0, and
    // `shop_outcome` would then report success with nothing bought.
    const auto needed = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::accumulate(sign_costs.begin(), sign_costs.end(), std::uint64_t{0}), UINT32_MAX));
    if (auto ended = not_ready(run))
    {
        return std::move(*ended);
    }
    auto answer = waits::direct_action_wait<kinds::FairShopReply>(run, "fair-shop-buy", false, [&](auto reply) {
        return kinds::FairShopBuy{
            .item = std::string(fq::HONOUR_BADGE),
            .portions = sign_costs,
            .reply = std::move(reply),
            .cat_id = SHOP_CATEGORY};
    });
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    if (const auto* error = std::get_if<std::string>(&answer))
    {
        return outcome::Failed{fmt::format("покупка: {}", *error)};
    }
    const auto& reply = std::get<kinds::FairShopReply>(answer);
    // Stored whatever the outcome, because even a partial purchase may pay for some of the quests;
    // the count and take steps plan with this number.
    store_fair_signs(state.signs, reply.bought);
    return shop_outcome(reply.bought, needed, reply.target, reply.message);
}

StepOutcome count_fair_items(RunContext& run, FairQuestState& state)
{
    const std::vector<std::uint32_t> offered = load_fair_list(state.quest_ids);
    std::vector<std::string> names;
    for (const std::string_view name : fq::fair_quest_items(offered))
    {
        names.emplace_back(name);
    }
    // Without item quests there is nothing to count. The chosen ids stay as the check left them,
    // and the take step does the fitting to the signs itself.
    if (names.empty())
    {
        return outcome::Done{};
    }
    if (auto ended = not_ready(run))
    {
        return std::move(*ended);
    }
    std::vector<std::pair<std::string, std::uint32_t>> counted;
    // Repeats until the inventory gives a count, a lasting failure, or an end of the run. A failed
    // request or a battle only delays the count, so there is no limit on attempts.
    for (;;)
    {
        auto answer = waits::deferred_action_wait<kinds::FairQuestItemsReply>(run, [&](auto reply) {
            // `names` is copied into the request, not moved, because a retry needs it again.
            return kinds::FairQuestItems{.names = names, .reply = std::move(reply)};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<kinds::FairQuestItemsReply>(answer);
        if (const auto* blocked = std::get_if<kinds::FairItemsTransient>(&reply))
        {
            common::log::debug(FAIR_LOG_TARGET, "fair-quests: item count blocked ({}) — retrying", blocked->text);
            // A stop during the pause ends the step here instead of starting another request.
            if (waits::retry_pause(run) == waits::WaitAnswer::Stopped)
            {
                return outcome::Stopped{};
            }
            continue;
        }
        if (const auto* failed = std::get_if<kinds::FairFailed>(&reply))
        {
            return outcome::Failed{fmt::format("предметы для квестов: {}", failed->text)};
        }
        counted = std::move(std::get<kinds::FairItemCounts>(reply).counts);
        break;
    }
    common::log::debug(FAIR_LOG_TARGET, "fair-quests: carrying {}", counted_debug(counted));
    // The signs bought at the shop pay for the quests without an item.
    auto stock = as_stock(counted);
    // The signs go into the planning copy only. `counted` is stored without them, since the take
    // step adds them itself and would otherwise see them twice.
    stock.push_back({.name = std::string(fq::HONOUR_BADGE), .count = load_fair_signs(state.signs)});
    std::vector<std::uint32_t> plan = fq::fair_quest_plan(offered, stock);
    const auto lacking = fq::quests_lacking_items(offered, plan);
    if (!lacking.empty())
    {
        // Must come before `counted` is moved into the state below, because the message reads the
        // amounts from it.
        control::post_line(run.ports, lacking_items_message(lacking, counted), FAIR_LINE_KIND);
    }
    store_fair_carried(state.carried, std::move(counted));
    // Read before the move on the next line, after which `plan` no longer holds its ids.
    const bool nothing = plan.empty();
    // From here on the slot holds the quests that can be paid for, no longer all those offered.
    store_fair_list(state.quest_ids, std::move(plan));
    if (nothing)
    {
        return skip_or_done(run);
    }
    return outcome::Done{};
}

StepOutcome take_fair_quests(RunContext& run, FairQuestState& state)
{
    const std::vector<std::uint32_t> offered = load_fair_list(state.quest_ids);
    auto carried = load_fair_carried(state.carried);
    // Adds the signs to a local copy; the stored carried list is unchanged.
    carried.emplace_back(std::string(fq::HONOUR_BADGE), load_fair_signs(state.signs));
    // Plans again even after the item count did so, because that step returns without planning
    // when no quest needs an item. Here every chosen quest is checked against items and signs
    // together before anything is taken.
    const std::vector<std::uint32_t> plan = fq::fair_quest_plan(offered, as_stock(carried));
    std::vector<std::uint32_t> declined;
    for (const std::uint32_t id : offered)
    {
        if (!contains(plan, id))
        {
            declined.push_back(id);
        }
    }
    // Fixed before the loop below appends quests declined for other reasons, so `take_outcome` can
    // tell the two groups apart by position.
    const std::size_t short_of_signs = declined.size();
    if (!declined.empty())
    {
        common::log::warn(
            FAIR_LOG_TARGET,
            "fair-quests: signs cover {} of {} — not taking {}",
            join_ids(plan),
            join_ids(offered),
            join_ids(declined));
    }
    std::vector<std::uint32_t> taken;
    for (const std::uint32_t id : plan)
    {
        // Waited for again before each quest, as the character's state can change between two
        // requests.
        if (auto ended = not_ready(run))
        {
            return std::move(*ended);
        }
        auto answer =
            waits::direct_action_wait<kinds::FairQuestActReply>(run, "fair-quest-take", false, [&](auto reply) {
                return kinds::FairQuestAct{.reply = std::move(reply), .qid = id, .hand_in = false};
            });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        if (const auto* error = std::get_if<std::string>(&answer))
        {
            return outcome::Failed{fmt::format("квест {}: {}", id, *error)};
        }
        const auto& reply = std::get<kinds::FairQuestActReply>(answer);
        if (std::holds_alternative<kinds::FairActDone>(reply))
        {
            taken.push_back(id);
        }
        else if (const auto* other = std::get_if<kinds::FairActNotReady>(&reply))
        {
            // Mode 2 is the hand-in: the quest is taken already.
            if (other->mode == 2)
            {
                taken.push_back(id);
            }
            else
            {
                // Any other mode, including 0 for an answer with the list, means the quest was not
                // taken. It is reported in the outcome, and the loop goes on with the next quest.
                common::log::debug(
                    FAIR_LOG_TARGET,
                    "fair-quests: quest {} offers mode {}, not a take",
                    id,
                    other->mode);
                declined.push_back(id);
            }
        }
        else if (const auto* refused = std::get_if<kinds::FairRefused>(&reply))
        {
            common::log::warn(FAIR_LOG_TARGET, "fair-quests: quest {} not taken: {}", id, refused->text);
            declined.push_back(id);
        }
        else
        {
            return outcome::Failed{fmt::format("квест {}: {}", id, std::get<kinds::FairFailed>(reply).text)};
        }
    }
    // Holds the quests taken now and those found already taken; the hand-in works from this list
    // alone, so declined quests are never offered to it.
    store_fair_list(state.taken, std::move(taken));
    return take_outcome(declined, short_of_signs);
}

namespace
{

// The text for a hand-in whose requests went through but whose result could not be read. It is a
// constant expression so that fmt can check its one placeholder at compile time.
constexpr std::string_view UNVERIFIED = "сдано, но проверить не удалось: {}";

// Works in two phases: it asks to hand in every quest, then asks the game which are still open and
// reports those. An empty `taken` sends no request and ends as done.
StepOutcome hand_in_run(RunContext& run, std::span<const std::uint32_t> taken)
{
    for (const std::uint32_t id : taken)
    {
        if (auto ended = not_ready(run))
        {
            return std::move(*ended);
        }
        auto answer =
            waits::direct_action_wait<kinds::FairQuestActReply>(run, "fair-quest-handin", false, [&](auto reply) {
                return kinds::FairQuestAct{.reply = std::move(reply), .qid = id, .hand_in = true};
            });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        if (const auto* error = std::get_if<std::string>(&answer))
        {
            return outcome::Failed{fmt::format("квест {}: {}", id, *error)};
        }
        const auto& reply = std::get<kinds::FairQuestActReply>(answer);
        // Another mode or a refusal is only logged, since the confirmation below decides whether
        // the quest is really still open. A failed request ends the step at once.
        if (const auto* other = std::get_if<kinds::FairActNotReady>(&reply))
        {
            common::log::debug(FAIR_LOG_TARGET, "fair-quests: quest {} offers mode {}, not a hand-in", id, other->mode);
        }
        else if (const auto* refused = std::get_if<kinds::FairRefused>(&reply))
        {
            common::log::warn(FAIR_LOG_TARGET, "fair-quests: quest {} hand-in failed: {}", id, refused->text);
        }
        else if (const auto* failed = std::get_if<kinds::FairFailed>(&reply))
        {
            return outcome::Failed{fmt::format("квест {}: {}", id, failed->text)};
        }
    }
    // Quests without an item are confirmed by one look at the menu, those with an item by the
    // re-check of each id. An empty group costs no request.
    const auto [with_items, others] = split_hand_in(taken);
    std::vector<std::uint32_t> open;
    if (!others.empty())
    {
        auto answer =
            waits::direct_action_wait<kinds::FairQuestMenuReply>(run, "fair-quest-confirm", false, [](auto reply) {
                return kinds::FairQuestMenu{std::move(reply)};
            });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        if (const auto* error = std::get_if<std::string>(&answer))
        {
            return outcome::Failed{fmt::format("проверка квестов: {}", *error)};
        }
        const auto& reply = std::get<kinds::FairQuestMenuReply>(answer);
        if (const auto* list = std::get_if<kinds::FairMenuList>(&reply))
        {
            // A quest still listed in the menu counts as not handed in; one that has gone from it
            // counts as done. Listed quests that this run did not take are ignored.
            for (const std::uint32_t id : others)
            {
                if (std::ranges::find(
                        list->quests,
                        id,
                        &ruzad_ived::plugins::fair_quests::page::quest::QuestChoice::id) != list->quests.end())
                {
                    open.push_back(id);
                }
            }
        }
        else if (const auto* opened = std::get_if<kinds::FairMenuOpened>(&reply))
        {
            // The menu opened one quest instead of a list, so at most that quest can be still
            // open.
            for (const std::uint32_t id : others)
            {
                if (id == opened->qid)
                {
                    open.push_back(id);
                }
            }
        }
        else if (std::holds_alternative<kinds::FairNoQuestGiver>(reply))
        {
            // Incomplete, not failed: the hand-in requests were already answered, and only the
            // confirmation is lacking.
            return outcome::Incomplete{fmt::format(UNVERIFIED, "на этой клетке нет квестов")};
        }
        else if (const auto* refused = std::get_if<kinds::FairRefused>(&reply))
        {
            return outcome::Incomplete{fmt::format(UNVERIFIED, refused->text)};
        }
        else
        {
            return outcome::Failed{fmt::format("проверка квестов: {}", std::get<kinds::FairFailed>(reply).text)};
        }
    }
    if (!with_items.empty())
    {
        if (auto ended = not_ready(run))
        {
            return std::move(*ended);
        }
        auto answer =
            waits::direct_action_wait<kinds::FairRecheckReply>(run, "fair-quest-recheck", false, [&](auto reply) {
                return kinds::FairQuestRecheck{.qids = with_items, .reply = std::move(reply)};
            });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        if (const auto* error = std::get_if<std::string>(&answer))
        {
            return outcome::Failed{fmt::format("проверка квестов: {}", *error)};
        }
        const auto& reply = std::get<kinds::FairRecheckReply>(answer);
        if (const auto* unverified = std::get_if<kinds::FairRecheckUnverified>(&reply))
        {
            // The re-check could not read the quests: they were handed in all the same.
            return outcome::Incomplete{fmt::format(UNVERIFIED, unverified->text)};
        }
        if (const auto* failed = std::get_if<kinds::FairFailed>(&reply))
        {
            return outcome::Failed{fmt::format("проверка квестов: {}", failed->text)};
        }
        const auto& still_open = std::get<kinds::FairRecheckOpen>(reply).ids;
        // Appended after the menu's finds, so the message names quests without an item first: 7
        // from the menu and 3 from the re-check give "не сданы квесты: 7, 3".
        open.insert(open.end(), still_open.begin(), still_open.end());
    }
    if (open.empty())
    {
        return outcome::Done{};
    }
    return outcome::Incomplete{fmt::format("не сданы квесты: {}", join_ids(open))};
}

} // namespace

// Wraps the hand-in so that clearing the record and refreshing the page happen in one place,
// whichever of its many returns was taken.
StepOutcome hand_in_fair_quests(RunContext& run, bool refresh_after, FairQuestState& state)
{
    // A copy, so the slot's lock is not held through the long waits of the hand-in.
    const std::vector<std::uint32_t> taken = load_fair_list(state.taken);
    StepOutcome result = hand_in_run(run, taken);
    // Cleared after every outcome, so a later hand-in step does not send the same ids again.
    store_fair_list(state.taken, {});
    // Incomplete counts as good here because some quests may have been handed in, which the page
    // should show. A stopped or failed run does not fetch the page.
    const bool good =
        std::holds_alternative<outcome::Done>(result) || std::holds_alternative<outcome::Incomplete>(result);
    if (refresh_after && good)
    {
        run.ports.fetch_main_page("fair-quests-done");
    }
    return result;
}

} // namespace rozuz_ovezoz::plugins::fair_quests::steps
