/*
 * Runs fishing as a state machine that performs nothing itself: fishing_step takes the phase, one
 * input, a snapshot and the settings, and returns the next phase with the effects to carry out. An
 * automatic cycle checks the slots, puts on gear if needed, opens the dialog, casts and waits out
 * the cooldown before it decides afresh. A manual cycle stops at AwaitingPick for the player's
 * bait and rests after the cast. Replies that the current phase doesn't wait for change nothing.
 * count_fishing_input keeps the counters apart from the step, which only reads them from the
 * snapshot to choose between quick retries, timed retries and stopping.
 */
#include "ruzad_ived/plugins/fishing/step.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::fishing::step
{

namespace
{

namespace dt = common::debug_text;
using Phase = FishingPhase;
using Effect = FishingEffect;
using Kind = page::PageKind::Variant;
using Stop = FishingStopReason;

constexpr std::string_view NET_NAME = "Сачок";

// An absent key or a value of another type leaves out as it was, so the default of the settings
// struct stays.
void read_bool(const nlohmann::json& section, const char* key, bool& out)
{
    const auto found = section.find(key);
    if (found != section.end() && found->is_boolean())
    {
        out = found->get<bool>();
    }
}

// An absent key or a non-array keeps the default list, while an array replaces it even when empty.
void read_names(const nlohmann::json& section, const char* key, std::vector<std::string>& out)
{
    const auto found = section.find(key);
    if (found == section.end() || !found->is_array())
    {
        return;
    }
    out.clear();
    for (const auto& item : *found)
    {
        // The limit counts accepted names, so skipped entries don't use it up.
        if (out.size() == MAX_SETTING_NAMES)
        {
            break;
        }
        // The length is in bytes: in UTF-8 a Cyrillic letter takes two. A longer name is skipped,
        // not cut, since a cut name could match nothing.
        if (item.is_string() && item.get_ref<const std::string&>().size() <= MAX_SETTING_NAME_BYTES)
        {
            out.push_back(item.get<std::string>());
        }
    }
}

StepResult stay(const Phase& phase)
{
    return {phase, {}};
}

// Builds a result from a phase and its effects; the effects keep the order of the arguments.
template <class P, class... E>
StepResult go(P phase, E... effects)
{
    return {Phase{std::move(phase)}, {Effect{std::move(effects)}...}};
}

// The phase to return to when a manual cycle ends. Idle lets the next poke start automatic
// fishing, which may have been switched on during the cycle; Off waits for the player or new
// settings.
Phase rest(const FishingSettings& settings)
{
    return settings.auto_fish ? Phase{Phase::Idle{}} : Phase{Phase::Off{}};
}

// An automatic cycle ends with StopAuto; a manual one reports and rests.
StepResult stop(Stop reason, bool manual, const FishingSettings& settings)
{
    if (!manual)
    {
        return go(Phase::Off{}, Effect::StopAuto{std::move(reason)});
    }
    return {rest(settings), {Effect{Effect::ManualFailed{std::move(reason)}}}};
}

Stop error(std::string text)
{
    return Stop{.kind = Stop::Kind::Other, .text = std::move(text)};
}

// Keeps a zero attempt out of the Retrying phase, which publishes its attempt number.
std::uint8_t at_least_one(std::uint8_t attempt)
{
    return std::max<std::uint8_t>(attempt, 1);
}

// Handles a passing failure. A manual cycle is not repeated: the player gets the cause as text. An
// automatic one either returns to Idle or waits in Retrying for a timer.
StepResult retry_or_fail(
    RetryCause cause,
    std::uint16_t asked_secs,
    bool manual,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings)
{
    const std::uint8_t attempt = snapshot.counters.attempt;
    if (manual)
    {
        return {rest(settings), {Effect{Effect::ManualFailed{error(std::string(retry_cause_text(cause)))}}}};
    }
    // Early reloads and rejections need no timer, because the next poke in Idle starts again. At
    // attempt 2 the phase is Idle, at attempt 3 it is Retrying with a delay. A wait asked by the
    // game rules out the quick way.
    if ((cause == RetryCause::reload || cause == RetryCause::rejected) && asked_secs == 0 && attempt < 3)
    {
        return go(Phase::Idle{});
    }
    // The longer of the two delays is used, so the game's wait is not undercut.
    return go(
        Phase::Retrying{cause, at_least_one(attempt)},
        Effect::RetryAfter{std::max(asked_secs, retry_delay_secs(attempt))});
}

// Handles the game's own request to wait. The first time, an automatic cycle shows the message and
// waits; later ones fall under the general retry rule, which shows no chat line.
StepResult wait_or_fail(
    const replies::WaitAsked& wait,
    bool manual,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings)
{
    if (!manual && snapshot.counters.attempt < 2)
    {
        StepResult result{Phase{Phase::Retrying{RetryCause::deferred, 1}}, {}};
        if (!wait.message.empty())
        {
            result.effects.push_back(Effect{Effect::ChatLine{"Рыбалка: " + wait.message, true}});
        }
        // At least 30 seconds pass: a request for 10 waits 30, one for 45 waits 45.
        result.effects.push_back(Effect{Effect::RetryAfter{std::max<std::uint16_t>(30, wait.secs)}});
        return result;
    }
    return retry_or_fail(RetryCause::deferred, wait.secs, manual, snapshot, settings);
}

// Tiredness and the button must both be known, and the caller relies on this when it dereferences
// drink_button.
bool wants_drink(const FishingSnapshot& snapshot)
{
    if (!snapshot.water.on || !snapshot.tiredness || !snapshot.drink_button)
    {
        return false;
    }
    // Once a drink has worked, till_zero swaps the set threshold for 2, so drinking goes on well
    // below it. With a threshold of 50, drinking starts at 51 and then repeats while tiredness is
    // 3 or more. A catch or new settings clear drank and bring the set threshold back.
    const std::uint8_t threshold = snapshot.water.till_zero && snapshot.counters.drank ? 2 : snapshot.water.threshold;
    return *snapshot.tiredness > threshold;
}

bool too_tired(const FishingSnapshot& snapshot)
{
    return snapshot.tiredness && *snapshot.tiredness > TOO_TIRED_ABOVE;
}

// Says whether a request could be sent right now. On the map, readable also asks that the page was
// parsed, so the button is not taken from a map that wasn't understood.
bool free_to_act(const FishingSnapshot& snapshot)
{
    return snapshot.on_map() && snapshot.readable() && snapshot.fishing_button && !snapshot.map_cooldown &&
           !snapshot.movement_active && !snapshot.captcha;
}

// Chooses how a cycle begins. The tests run from ready, through conditions that pass by
// themselves, to reasons to stop, and each relies on those above it having failed.
StepResult decide_fishing_start(const FishingSnapshot& snapshot, const FishingSettings& settings)
{
    const bool manual = !settings.auto_fish;
    if (settings.auto_fish && free_to_act(snapshot))
    {
        // Drinking comes before the rod check; after a successful drink the cooldown timer leads
        // back here, so several drinks can follow one another.
        if (wants_drink(snapshot))
        {
            return go(Phase::Drinking{}, Effect::Drink{snapshot.drink_button->code, snapshot.drink_button->flag});
        }
        return go(Phase::VerifyingRod{false}, Effect::FetchSelfSlots{});
    }
    // Moving, being in battle or on a side page, or having the button but a cooldown or captcha in
    // the way are states to wait out. Idle without effects leaves the next poke to look again.
    if (snapshot.movement_active || (snapshot.on_map() && snapshot.fishing_button) || snapshot.not_on_map())
    {
        return go(Phase::Idle{});
    }
    if (!snapshot.readable())
    {
        // Only an Unknown page whose grace period is over ends the cycle. An absent page or an
        // unparsed map asks for a refresh instead.
        if (snapshot.page == Kind::Unknown && snapshot.unreadable_grace_over)
        {
            return stop(Stop{.kind = Stop::Kind::PageUnreadable}, manual, settings);
        }
        return go(Phase::Idle{}, Effect::RefreshMap{});
    }
    // Tiredness is tested before the water, so that a hidden fishing button isn't reported as
    // NotAtWater while the player is too tired.
    if (too_tired(snapshot) && snapshot.on_map() && !snapshot.fishing_button && !snapshot.map_cooldown &&
        !snapshot.captcha)
    {
        return go(Phase::TooTired{*snapshot.tiredness});
    }
    return stop(Stop{.kind = Stop::Kind::NotAtWater}, manual, settings);
}

// Looks again while in TooTired. As long as the button is absent and tiredness is still too high,
// the phase stays and takes over the new value.
StepResult recheck_too_tired(const FishingSnapshot& snapshot, const FishingSettings& settings)
{
    if (!snapshot.fishing_button)
    {
        if (too_tired(snapshot))
        {
            return go(Phase::TooTired{*snapshot.tiredness});
        }
        // Rested, but the page still has no button: a fresh map is asked for, because deciding on
        // this page could end the cycle with NotAtWater.
        if (snapshot.on_map())
        {
            return go(Phase::Idle{}, Effect::RefreshMap{});
        }
    }
    return decide_fishing_start(snapshot, settings);
}

// The first setting name that an offered bait of enough pieces matches.
const replies::OfferedBait* choose_bait(const replies::FishingDialog& dialog, const FishingSettings& settings)
{
    // The player's order outranks the dialog's. If the first wanted bait has too few pieces and
    // the second has enough, the second is taken. The result points into the dialog and is null
    // when nothing fits.
    for (const auto& wanted : settings.baits)
    {
        const std::string normal = page::names::normalize_name(wanted);
        for (const auto& bait : dialog.baits)
        {
            if (bait.count >= MIN_BAIT_PIECES && page::names::normalize_name(bait.name) == normal)
            {
                return &bait;
            }
        }
    }
    return nullptr;
}

// Applies a settings change. It reads the settings argument and not the copy inside the input, so
// the caller must pass the new settings here.
StepResult on_config(const Phase& phase, const FishingSnapshot& snapshot, const FishingSettings& settings)
{
    if (settings.auto_fish)
    {
        if (phase.is<Phase::Off>() || phase.is<Phase::Idle>())
        {
            return decide_fishing_start(snapshot, settings);
        }
        if (phase.is<Phase::TooTired>())
        {
            return recheck_too_tired(snapshot, settings);
        }
        // A running cycle isn't restarted; it uses the new settings from its next reply on.
        return stay(phase);
    }
    // With automatic fishing off, a manual cycle goes on and an automatic one is dropped.
    // AwaitingPick is always manual, as on_dialog enters it for manual cycles alone. A reply that
    // still arrives for a dropped cycle finds the phase Off and is ignored.
    const bool manual_cycle = std::visit(
        [](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Phase::AwaitingPick>)
            {
                return true;
            }
            else if constexpr (
                std::is_same_v<T, Phase::VerifyingRod> || std::is_same_v<T, Phase::OpeningDialog> ||
                std::is_same_v<T, Phase::Casting>)
            {
                return p.manual;
            }
            else
            {
                return false;
            }
        },
        phase.state);
    return manual_cycle ? stay(phase) : go(Phase::Off{});
}

StepResult on_slots(
    const Phase::VerifyingRod& verifying,
    const FishingInput::SlotsReply& reply,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings)
{
    // No list means that the slots could not be read, which is not the same as an empty list of
    // worn items.
    if (!reply.worn)
    {
        return retry_or_fail(RetryCause::unavailable, 0, verifying.manual, snapshot, settings);
    }
    std::optional<std::string_view> worn_rod;
    bool net_worn = false;
    for (const auto& name : *reply.worn)
    {
        // The first known rod is kept, while the search for the net goes through every name.
        if (!worn_rod)
        {
            worn_rod = canonical_rod_name(name);
        }
        net_worn = net_worn || page::names::names_match(name, NET_NAME);
    }
    // A manual cycle doesn't change gear: any known rod will do, and without one it fails.
    if (verifying.manual)
    {
        if (worn_rod)
        {
            return go(Phase::OpeningDialog{true}, Effect::OpenDialog{});
        }
        return stop(Stop{.kind = Stop::Kind::NoRod}, true, settings);
    }
    const FishingCounters& counters = snapshot.counters;
    // A worn rod isn't enough after a refusal, as it may be the refused one. The net counts only
    // while it is wanted and the latch isn't set, otherwise an absent optional net would send each
    // cycle to the inventory.
    const bool gear_needed =
        !worn_rod || counters.rod_refused || (settings.equip_net && !net_worn && !counters.net_latch);
    if (!gear_needed)
    {
        return go(Phase::OpeningDialog{false}, Effect::OpenDialog{});
    }
    // With no rod worn and none listed there is nothing to look for. With a rod worn, an empty
    // list still goes on, for instance to fetch the net.
    if (!worn_rod && settings.rods.empty())
    {
        return stop(Stop{.kind = Stop::Kind::NoRod}, false, settings);
    }
    return go(
        Phase::Equipping{settings.rods},
        Effect::FishEnsureGear{settings.rods, settings.equip_net, counters.rod_refused});
}

// Continues after the gear excursion, which automatic cycles alone make, so failures stop with
// StopAuto or retry and are not reported as manual ones.
StepResult on_gear(const GearOutcome& outcome, const FishingSnapshot& snapshot, const FishingSettings& settings)
{
    const std::uint8_t attempt = snapshot.counters.attempt;
    return std::visit(
        [&](const auto& kind) -> StepResult {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, GearOutcome::Equipped>)
            {
                // A required net stops fishing only if it was neither worn nor found; a net that
                // was found but isn't worn lets the cycle go on.
                if (settings.equip_net && settings.require_net && !kind.net_worn && !kind.net_found)
                {
                    return go(Phase::Off{}, Effect::StopAuto{Stop{.kind = Stop::Kind::NoNet}});
                }
                std::string line = kind.net_worn ? "Снаряжение готово: удочка «" + kind.rod + "» + сачок."
                                                 : "Надета удочка: " + kind.rod;
                return go(Phase::OpeningDialog{false}, Effect::ChatLine{std::move(line), false}, Effect::OpenDialog{});
            }
            else if constexpr (std::is_same_v<T, GearOutcome::NoRod>)
            {
                // After a refusal, finding no rod means no replacement for the refused one, so the
                // refusal is given as the reason.
                const auto reason = snapshot.counters.rod_refused ? Stop::Kind::RodRefused : Stop::Kind::NoRod;
                return go(Phase::Off{}, Effect::StopAuto{Stop{.kind = reason}});
            }
            else if constexpr (std::is_same_v<T, GearOutcome::Failed>)
            {
                // The first failures go back through Idle and check the slots again. From attempt
                // 3 on the retry is timed, and attempt needs no lower bound there.
                if (attempt < 3)
                {
                    return go(Phase::Idle{});
                }
                return go(Phase::Retrying{RetryCause::reload, attempt}, Effect::RetryAfter{retry_delay_secs(attempt)});
            }
            else
            {
                return go(
                    Phase::Retrying{RetryCause::unavailable, at_least_one(attempt)},
                    Effect::RetryAfter{retry_delay_secs(attempt)});
            }
        },
        outcome.kind);
}

// Chooses the next step from the dialog reply. Manual cycles hand the baits to the player,
// automatic ones run through the stop rules and cast at once.
StepResult on_dialog(
    const Phase::OpeningDialog& opening,
    const replies::DialogReply& reply,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings)
{
    const bool manual = opening.manual;
    return std::visit(
        [&](const auto& kind) -> StepResult {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, replies::FishingDialog>)
            {
                // A manual cycle skips the captcha and weight rules below: the captcha is left for
                // the player to answer in the picker.
                if (manual)
                {
                    if (kind.baits.empty())
                    {
                        return stop(Stop{.kind = Stop::Kind::NoBait}, true, settings);
                    }
                    return go(Phase::AwaitingPick{kind});
                }
                if (kind.captcha_id)
                {
                    return stop(Stop{.kind = Stop::Kind::Captcha}, false, settings);
                }
                // The buffer stops fishing before the limit: with mass_max 100 and a buffer of 10
                // it stops at 90. A mass_max of 0, which the parser also gives for an absent
                // value, turns the rule off. A buffer above mass_max makes the limit negative, so
                // any carried mass stops the cycle.
                if (settings.stop_on_overweight && kind.mass_max > 0.0 &&
                    kind.mass >= kind.mass_max - static_cast<double>(snapshot.overweight_buffer_kg))
                {
                    return stop(Stop{.kind = Stop::Kind::Overweight}, false, settings);
                }
                // With no bait chosen, "no fitting bait" would send the player to count worms.
                if (settings.baits.empty())
                {
                    return stop(error(std::string(NO_BAIT_CHOSEN_TEXT)), false, settings);
                }
                const replies::OfferedBait* bait = choose_bait(kind, settings);
                if (bait == nullptr)
                {
                    return stop(Stop{.kind = Stop::Kind::NoBait}, false, settings);
                }
                // The count goes into the phase because on_cast needs it to work out the pieces
                // left. An automatic cast has no captcha code, as a captcha has stopped it above.
                return go(
                    Phase::Casting{bait->name, bait->id, bait->count, false},
                    Effect::Cast{bait->name, bait->id, bait->count, kind.cast_code, std::nullopt});
            }
            else if constexpr (std::is_same_v<T, RetryCause>)
            {
                return retry_or_fail(kind, 0, manual, snapshot, settings);
            }
            else if constexpr (std::is_same_v<T, replies::WaitAsked>)
            {
                return wait_or_fail(kind, manual, snapshot, settings);
            }
            else
            {
                return stop(error(kind.text), manual, settings);
            }
        },
        reply.kind);
}

// Turns the player's choice into a cast, taking name, count and cast code from the stored dialog
// and only the id and captcha code from the pick.
StepResult on_pick(
    const Phase& phase,
    const Phase::AwaitingPick& awaiting,
    const FishingInput::PickBait& pick,
    const FishingSettings& settings)
{
    const auto& dialog = awaiting.dialog;
    // A captcha without an answer keeps the picker open, so the player can pick again.
    if (dialog.captcha_id && (!pick.code || page::text::is_blank(*pick.code)))
    {
        return stay(phase);
    }
    const auto found = std::find_if(dialog.baits.begin(), dialog.baits.end(), [&](const auto& bait) {
        return bait.id == pick.bait_id;
    });
    // The id comes from outside and may not be in the dialog. Too few pieces are treated like an
    // absent bait, by the same minimum as in choose_bait.
    if (found == dialog.baits.end() || found->count < MIN_BAIT_PIECES)
    {
        return stop(Stop{.kind = Stop::Kind::NoBait}, true, settings);
    }
    std::optional<std::string> code;
    if (pick.code && !page::text::is_blank(*pick.code))
    {
        code = std::string(page::text::trim(*pick.code));
    }
    return go(
        Phase::Casting{found->name, found->id, found->count, true},
        Effect::Cast{found->name, found->id, found->count, dialog.cast_code, std::move(code)});
}

// Ends a cast. A catch leads to rest or the cooldown, a refused rod to a timed retry that changes
// gear, and the rest follows the shared retry and stop rules.
StepResult on_cast(
    const Phase::Casting& casting,
    const replies::CastReply& reply,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings)
{
    const bool manual = casting.manual;
    return std::visit(
        [&](const auto& kind) -> StepResult {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, replies::CastReply::Caught>)
            {
                StepResult result{manual ? rest(settings) : Phase{Phase::Cooldown{}}, {}};
                if (settings.show_results_in_chat && !page::text::is_blank(kind.text))
                {
                    const auto record = parse_fishing_stats(kind.text);
                    // A text that can't be parsed counts as no bites, so the shown count stays as
                    // it was before the cast.
                    const std::uint32_t bite = record ? record->bite : 0;
                    // With 10 pieces and 3 bites, 7 are left. With more bites than pieces the
                    // result is 0, where plain unsigned subtraction would wrap to a huge number.
                    const std::uint32_t left = casting.bait_count > bite ? casting.bait_count - bite : 0;
                    result.effects.push_back(
                        Effect{Effect::ChatLine{catch_chat_line(kind.text, casting.bait_name, left), false}});
                }
                if (!manual)
                {
                    // The timer is what brings an automatic cycle out of Cooldown, since pokes are
                    // ignored there.
                    result.effects.push_back(Effect{Effect::WaitCooldown{kind.cooldown_secs}});
                }
                return result;
            }
            else if constexpr (std::is_same_v<T, replies::CastReply::RodRefused>)
            {
                // Each refusal may mean another rod to try, so an automatic cycle goes on until
                // the counter reaches 3.
                if (manual || snapshot.counters.rod_refusals >= 3)
                {
                    return stop(Stop{.kind = Stop::Kind::RodRefused}, manual, settings);
                }
                const std::uint8_t attempt = snapshot.counters.attempt;
                // After the delay the cycle starts anew, and rod_refused makes on_slots ask for
                // other gear. A refusal doesn't raise attempt, so it can still be 0 here and is
                // lifted to 1.
                return go(
                    Phase::Retrying{RetryCause::gear_invalid, at_least_one(attempt)},
                    Effect::RetryAfter{std::max(kind.secs, retry_delay_secs(attempt))});
            }
            else if constexpr (std::is_same_v<T, RetryCause>)
            {
                return retry_or_fail(kind, 0, manual, snapshot, settings);
            }
            else if constexpr (std::is_same_v<T, replies::WaitAsked>)
            {
                return wait_or_fail(kind, manual, snapshot, settings);
            }
            else
            {
                return stop(kind, manual, settings);
            }
        },
        reply.kind);
}

// A drink that worked waits out its cooldown, and one that can't be had now returns to Idle for
// the next poke. Any other result goes on to the rod check without a drink, so a failed drink
// doesn't halt fishing.
StepResult on_drink(const FishingInput::DrinkReply& reply, const FishingSettings& settings)
{
    if (reply.kind == DRINK_OK)
    {
        return go(Phase::Cooldown{}, Effect::WaitCooldown{reply.cooldown_secs});
    }
    if (reply.kind == DRINK_NOT_NOW)
    {
        return go(Phase::Idle{});
    }
    if (settings.auto_fish)
    {
        return go(Phase::VerifyingRod{false}, Effect::FetchSelfSlots{});
    }
    return go(Phase::Off{});
}

} // namespace

// Starts from the defaults and overwrites what the section gives in the right type, so a damaged
// section can't fail the read.
FishingSettings read_fishing_settings(const nlohmann::json& section)
{
    FishingSettings settings;
    if (!section.is_object())
    {
        return settings;
    }
    read_bool(section, "autoFish", settings.auto_fish);
    read_names(section, "baits", settings.baits);
    read_bool(section, "equipNet", settings.equip_net);
    read_bool(section, "requireNet", settings.require_net);
    read_names(section, "rods", settings.rods);
    read_bool(section, "showResultsInChat", settings.show_results_in_chat);
    read_bool(section, "stopOnOverweight", settings.stop_on_overweight);
    return settings;
}

// A null pointer stands for an absent section and gives the defaults, as does a value that isn't
// an object.
WaterUpkeep read_water_upkeep(const nlohmann::json* bliss_section)
{
    WaterUpkeep water;
    if (bliss_section == nullptr || !bliss_section->is_object())
    {
        return water;
    }
    read_bool(*bliss_section, "waterEnabled", water.on);
    read_bool(*bliss_section, "waterTillZero", water.till_zero);
    const auto threshold = bliss_section->find("waterThreshold");
    if (threshold != bliss_section->end() && threshold->is_number())
    {
        const double value = threshold->get<double>();
        if (std::isfinite(value))
        {
            // Rounding down and clamping come before the cast, because converting an out-of-range
            // double to an integer is undefined: 45.9 gives 45, 0 gives 1 and 250 gives 99.
            water.threshold = static_cast<std::uint8_t>(std::clamp(std::floor(value), 1.0, 99.0));
        }
    }
    return water;
}

// The character's own value wins, then the global one, then the default. An unusable value counts
// as absent: an own value of -1 falls through to the global one instead of becoming 0.
std::uint32_t read_overweight_buffer_kg(
    const nlohmann::json* character_inventory,
    const nlohmann::json* global_inventory)
{
    const auto usable = [](const nlohmann::json* section) -> std::optional<std::uint32_t> {
        if (section == nullptr || !section->is_object())
        {
            return std::nullopt;
        }
        const auto found = section->find("overweightBufferKg");
        if (found == section->end() || !found->is_number())
        {
            return std::nullopt;
        }
        const double value = found->get<double>();
        if (!std::isfinite(value) || value < 0.0)
        {
            return std::nullopt;
        }
        // The fraction is dropped, so 2.7 becomes 2, and the cap keeps the conversion within
        // range.
        return static_cast<std::uint32_t>(std::min(std::floor(value), static_cast<double>(UINT32_MAX)));
    };
    if (const auto own = usable(character_inventory))
    {
        return *own;
    }
    return usable(global_inventory).value_or(DEFAULT_OVERWEIGHT_BUFFER_KG);
}

// Names are looked up by position, so their order must follow the alternatives of the phase
// variant. An alternative added without a name here makes at throw or shifts the names after it.
std::string_view phase_status(const FishingPhase& phase)
{
    constexpr std::array<std::string_view, 11> NAMES = {
        "off",
        "idle",
        "too_tired",
        "verifying_rod",
        "equipping",
        "opening_dialog",
        "awaiting_pick",
        "drinking",
        "casting",
        "cooldown",
        "retrying"};
    return NAMES.at(phase.state.index());
}

// Text form of a phase with its main values. AwaitingPick shows just the number of baits, not the
// list. The last branch takes Retrying by elimination, so a new alternative needs a branch of its
// own.
std::string phase_debug(const FishingPhase& phase)
{
    return std::visit(
        [](const auto& p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Phase::Off>)
            {
                return "Off";
            }
            else if constexpr (std::is_same_v<T, Phase::Idle>)
            {
                return "Idle";
            }
            else if constexpr (std::is_same_v<T, Phase::TooTired>)
            {
                return dt::record("TooTired", {{"tiredness", dt::value(p.tiredness)}});
            }
            else if constexpr (std::is_same_v<T, Phase::VerifyingRod>)
            {
                return dt::record("VerifyingRod", {{"manual", dt::value(p.manual)}});
            }
            else if constexpr (std::is_same_v<T, Phase::Equipping>)
            {
                return dt::record("Equipping", {{"candidates", dt::value(p.candidates)}});
            }
            else if constexpr (std::is_same_v<T, Phase::OpeningDialog>)
            {
                return dt::record("OpeningDialog", {{"manual", dt::value(p.manual)}});
            }
            else if constexpr (std::is_same_v<T, Phase::AwaitingPick>)
            {
                return dt::record("AwaitingPick", {{"baits", dt::value(p.dialog.baits.size())}});
            }
            else if constexpr (std::is_same_v<T, Phase::Drinking>)
            {
                return "Drinking";
            }
            else if constexpr (std::is_same_v<T, Phase::Casting>)
            {
                return dt::record(
                    "Casting",
                    {{"bait", dt::value(p.bait_name)},
                     {"bait_id", dt::value(p.bait_id)},
                     {"count", dt::value(p.bait_count)},
                     {"manual", dt::value(p.manual)}});
            }
            else if constexpr (std::is_same_v<T, Phase::Cooldown>)
            {
                return "Cooldown";
            }
            else
            {
                return dt::record(
                    "Retrying",
                    {{"cause", std::string(retry_cause_name(p.cause))}, {"attempt", dt::value(p.attempt)}});
            }
        },
        phase.state);
}

bool is_side_page(page::PageKind::Variant page) noexcept
{
    return page == Kind::Inventory || page == Kind::Info || page == Kind::Treasury || page == Kind::Clan ||
           page == Kind::Addon;
}

bool FishingSnapshot::on_map() const noexcept
{
    return page == Kind::Map;
}

bool FishingSnapshot::readable() const noexcept
{
    // An unset page and an Unknown one are both unreadable. A map needs its parse to have
    // succeeded; other known pages count as readable by kind alone.
    if (!page || *page == Kind::Unknown)
    {
        return false;
    }
    return *page != Kind::Map || map_page_parsed;
}

bool FishingSnapshot::side_page() const noexcept
{
    return page && is_side_page(*page);
}

bool FishingSnapshot::not_on_map() const noexcept
{
    // An unset page equals no kind, so it isn't reported as being off the map.
    return page == Kind::Login || page == Kind::Battle || side_page();
}

// Updates the counters for one input. For a Config the settings argument must still hold the old
// values, because the resets depend on comparing the two; with the new ones passed, no change
// would be noticed.
void count_fishing_input(FishingCounters& counters, const FishingInput& input, const FishingSettings& settings)
{
    const auto raise = [&] {
        // The counter stops at 255, since wrapping to 0 would bring back the quick retries meant
        // for the first attempts.
        if (counters.attempt < UINT8_MAX)
        {
            ++counters.attempt;
        }
    };
    std::visit(
        [&](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, FishingInput::Config>)
            {
                // A changed rod list may offer a rod not tried yet, so earlier refusals are
                // forgotten.
                if (kind.settings.rods != settings.rods)
                {
                    counters.rod_refused = false;
                    counters.rod_refusals = 0;
                }
                if (kind.settings.equip_net != settings.equip_net || kind.settings.require_net != settings.require_net)
                {
                    counters.net_latch = false;
                }
                // Any settings input ends a drinking run, even one that left the water settings
                // alone.
                counters.drank = false;
            }
            else if constexpr (std::is_same_v<T, FishingInput::SlotsReply>)
            {
                if (!kind.worn)
                {
                    raise();
                }
            }
            else if constexpr (std::is_same_v<T, FishingInput::GearReply>)
            {
                if (std::holds_alternative<GearOutcome::Failed>(kind.outcome.kind) ||
                    std::holds_alternative<GearOutcome::Unavailable>(kind.outcome.kind))
                {
                    raise();
                }
                if (const auto* equipped = std::get_if<GearOutcome::Equipped>(&kind.outcome.kind))
                {
                    // The net is optional and wasn't there. The latch keeps on_slots from asking
                    // for it again until the net settings change or fishing is deactivated.
                    if (settings.equip_net && !settings.require_net && !equipped->net_worn && !equipped->net_found)
                    {
                        counters.net_latch = true;
                    }
                }
            }
            else if constexpr (std::is_same_v<T, FishingInput::DialogReply>)
            {
                const auto& reply = kind.reply.kind;
                const auto* dialog = std::get_if<replies::FishingDialog>(&reply);
                // In automatic mode a captcha counts as an attempt too, although the dialog itself
                // was read.
                if (std::holds_alternative<RetryCause>(reply) || std::holds_alternative<replies::WaitAsked>(reply) ||
                    (dialog != nullptr && dialog->captcha_id && settings.auto_fish))
                {
                    raise();
                }
            }
            else if constexpr (std::is_same_v<T, FishingInput::CastReply>)
            {
                const auto& reply = kind.reply.kind;
                if (std::holds_alternative<RetryCause>(reply) || std::holds_alternative<replies::WaitAsked>(reply))
                {
                    raise();
                }
                else if (std::holds_alternative<replies::CastReply::Caught>(reply))
                {
                    // A catch proves that the rod works and the requests go through, so failures
                    // and refusals start again from zero. The net latch stays.
                    counters.attempt = 0;
                    counters.drank = false;
                    counters.rod_refused = false;
                    counters.rod_refusals = 0;
                }
                else if (std::holds_alternative<replies::CastReply::RodRefused>(reply))
                {
                    counters.rod_refused = true;
                    if (counters.rod_refusals < UINT8_MAX)
                    {
                        ++counters.rod_refusals;
                    }
                }
            }
            else if constexpr (std::is_same_v<T, FishingInput::DrinkReply>)
            {
                if (kind.kind == DRINK_OK)
                {
                    counters.drank = true;
                }
            }
            else if constexpr (std::is_same_v<T, FishingInput::Deactivate>)
            {
                // Deactivation forgets everything, the net latch included.
                counters = FishingCounters{};
            }
        },
        input.kind);
}

// Sends the input to its handler. A reply is handled only in the phase that asked for it, so one
// that comes late, after the cycle was dropped, leaves the phase alone.
StepResult fishing_step(
    const FishingPhase& phase,
    const FishingInput& input,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings)
{
    using In = FishingInput;
    return std::visit(
        [&](const auto& kind) -> StepResult {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, In::Config>)
            {
                return on_config(phase, snapshot, settings);
            }
            else if constexpr (std::is_same_v<T, In::Poke> || std::is_same_v<T, In::Timer>)
            {
                const bool timer = std::is_same_v<T, In::Timer>;
                // Cooldown and Retrying end by timer alone: a poke during them must not cut the
                // wait short. Idle and TooTired react to both.
                if (phase.is<Phase::Idle>() || (timer && (phase.is<Phase::Cooldown>() || phase.is<Phase::Retrying>())))
                {
                    return decide_fishing_start(snapshot, settings);
                }
                if (phase.is<Phase::TooTired>())
                {
                    return recheck_too_tired(snapshot, settings);
                }
                return stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::ManualCast>)
            {
                // Phases with a request under way or a picker open are left out, so a click can't
                // start a second cycle over a running one.
                const bool resting = phase.is<Phase::Off>() || phase.is<Phase::Idle>() || phase.is<Phase::TooTired>() ||
                                     phase.is<Phase::Cooldown>() || phase.is<Phase::Retrying>();
                if (resting && free_to_act(snapshot))
                {
                    // With automatic fishing on, the click starts an automatic cycle at once,
                    // leaving the rest of a wait and the drink check aside. With it off, the cycle
                    // is manual.
                    return go(Phase::VerifyingRod{!settings.auto_fish}, Effect::FetchSelfSlots{});
                }
                return stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::PickBait>)
            {
                if (const auto* awaiting = std::get_if<Phase::AwaitingPick>(&phase.state))
                {
                    return on_pick(phase, *awaiting, kind, settings);
                }
                return stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::ClosePicker>)
            {
                // Closing the picker is no failure: the cycle rests without any effect to report.
                return phase.is<Phase::AwaitingPick>() ? StepResult{rest(settings), {}} : stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::SlotsReply>)
            {
                if (const auto* verifying = std::get_if<Phase::VerifyingRod>(&phase.state))
                {
                    return on_slots(*verifying, kind, snapshot, settings);
                }
                return stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::GearReply>)
            {
                return phase.is<Phase::Equipping>() ? on_gear(kind.outcome, snapshot, settings) : stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::DialogReply>)
            {
                if (const auto* opening = std::get_if<Phase::OpeningDialog>(&phase.state))
                {
                    return on_dialog(*opening, kind.reply, snapshot, settings);
                }
                return stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::CastReply>)
            {
                if (const auto* casting = std::get_if<Phase::Casting>(&phase.state))
                {
                    return on_cast(*casting, kind.reply, snapshot, settings);
                }
                return stay(phase);
            }
            else if constexpr (std::is_same_v<T, In::DrinkReply>)
            {
                return phase.is<Phase::Drinking>() ? on_drink(kind, settings) : stay(phase);
            }
            else
            {
                // Deactivate lands here and ends any phase, with no effect to carry out.
                return go(Phase::Off{});
            }
        },
        input.kind);
}

// Builds the published state: the status name, the members of the current phase, then those common
// to all phases. The ordered JSON type keeps the keys in the order they are set.
nlohmann::ordered_json fishing_state_json(const FishingPhase& phase, const PublishedExtras& extras)
{
    nlohmann::ordered_json out;
    out["status"] = std::string(phase_status(phase));
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Phase::TooTired>)
            {
                out["tiredness"] = p.tiredness;
            }
            else if constexpr (std::is_same_v<T, Phase::Equipping>)
            {
                out["candidates"] = p.candidates;
            }
            else if constexpr (std::is_same_v<T, Phase::AwaitingPick>)
            {
                // The captcha code and the baits are published, while the cast code stays in the
                // phase and on_pick takes it from there.
                auto baits = nlohmann::ordered_json::array();
                for (const auto& bait : p.dialog.baits)
                {
                    baits.push_back({{"id", bait.id}, {"name", bait.name}, {"count", bait.count}});
                }
                out["baits"] = std::move(baits);
                if (p.dialog.captcha_id)
                {
                    out["captchaId"] = *p.dialog.captcha_id;
                }
            }
            else if constexpr (std::is_same_v<T, Phase::Retrying>)
            {
                out["cause"] = std::string(retry_cause_name(p.cause));
                out["attempt"] = p.attempt;
            }
        },
        phase.state);
    out["enabled"] = extras.enabled;
    // Both mass keys appear together or not at all.
    if (extras.mass)
    {
        out["mass"] = extras.mass->first;
        out["massMax"] = extras.mass->second;
    }
    if (const auto* retrying = std::get_if<Phase::Retrying>(&phase.state))
    {
        out["retryInSec"] = retry_delay_secs(retrying->attempt);
    }
    out["awaitingMap"] = extras.awaiting_map;
    return out;
}

// The number in brackets is what is left after the cast: a bait with 7 pieces left ends the line
// with [7].
std::string catch_chat_line(std::string_view text, std::string_view bait, std::uint32_t pieces_left)
{
    return fmt::format("Рыбалка: {} {} [{}]", text, bait, pieces_left);
}

} // namespace ruzad_ived::plugins::fishing::step
