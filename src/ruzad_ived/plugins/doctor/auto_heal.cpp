/*
 * Decides which traumas on a roster may be healed automatically and learns from each result. The
 * usual path is plan_auto_heal for the candidates, check_heal_attempt for whether a candidate's
 * time has come, and judge_heal_outcome to store the result in the tracker, which the next plan
 * reads. The tracker is the shared state: attempts are kept per player and trauma, stock marks per
 * trauma, and the refusal count and fuse for the whole healing. None of these functions writes
 * roster_ms, so the caller has to set it before asking in_battle_cadence_ms. The remaining
 * functions turn kinds, pauses and the status into keys, Russian text and JSON.
 */
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/doctor/notices.hpp"

namespace ruzad_ived::plugins::doctor::auto_heal
{

namespace
{

using settings::doctor_auto_heal::AutoHealScope;

constexpr std::uint32_t LOW_LEVEL_LIMIT = 5;

// Word beginnings, so that different endings match. They are searched for in text that went
// through normalize_name and must be spelled as that function leaves it.
constexpr std::array<std::pair<std::string_view, TraumaKind>, 4> STEMS = {{
    {"легк", TraumaKind::Light},
    {"средн", TraumaKind::Medium},
    {"тяжел", TraumaKind::Hard},
    {"боев", TraumaKind::Battle},
}};

// Nicks that differ by ё and е, or by inner blanks, are different players:
// only case and the ends are ignored.
std::string scope_nick(std::string_view nick)
{
    return ruzad_ived::page::names::lower_case(ruzad_ived::page::text::trim(nick));
}

// `wanted` must already have gone through scope_nick; only the list's names are converted here.
bool named_in(std::span<const std::string> names, const std::string& wanted)
{
    return std::ranges::any_of(names, [&](const std::string& name) { return scope_nick(name) == wanted; });
}

// A RecheckOnce mark does not count as a pause, so the kind is planned again while that mark
// stands.
bool stock_paused(const AutoHealTracker& tracker, TraumaKind kind)
{
    const auto found = tracker.paused.find(kind);
    return found != tracker.paused.end() && std::holds_alternative<StockReason>(found->second);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // Compares with the maximum less b, because a + b could itself wrap before the test.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// A sent request and a failure alike count towards the fuse.
HealVerdict count_refusal(AutoHealTracker& tracker, const AttemptKey& pair)
{
    // Settled keeps plan_auto_heal from offering the pair again until it has left a planned
    // roster.
    tracker.attempts[pair] = Settled{};
    tracker.failures += 1;
    HealVerdict verdict{.say = true, .refresh = true, .pause = std::nullopt};
    // The third refusal in a row trips the fuse and returns the pause. A fourth finds it tripped
    // already and returns none, so the pause is reported once.
    if (tracker.failures >= FUSE_FAILURES && !tracker.fuse_tripped)
    {
        tracker.fuse_tripped = true;
        verdict.pause = FusePause{};
    }
    return verdict;
}

} // namespace

std::set<TraumaKind> trauma_kinds(std::string_view text)
{
    std::set<TraumaKind> kinds;
    std::size_t start = 0;
    // After a trailing comma start equals text.size(); substr accepts that position and yields an
    // empty part.
    while (start <= text.size())
    {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        const std::string part = ruzad_ived::page::names::normalize_name(text.substr(start, end - start));
        // The search goes on after a match, so one part can add several kinds; the set drops
        // repeats.
        for (const auto& [stem, kind] : STEMS)
        {
            if (part.find(stem) != std::string::npos)
            {
                kinds.insert(kind);
            }
        }
        if (comma == std::string_view::npos)
        {
            break;
        }
        start = comma + 1;
    }
    return kinds;
}

std::vector<HealCandidate> plan_auto_heal(
    AutoHealTracker& tracker,
    std::span<const RosterPlayer> roster,
    const DoctorAutoHeal& config,
    std::span<const std::string> allowed,
    std::span<const std::string> blocked)
{
    // Returns before the clean-up below, so the attempts stay as they are while the fuse is
    // tripped.
    if (tracker.fuse_tripped || config.auto_grades.empty())
    {
        return {};
    }
    // Runs parallel to the roster: shown[i] belongs to roster[i], and the second loop relies on
    // this.
    std::vector<std::set<TraumaKind>> shown;
    shown.reserve(roster.size());
    std::set<AttemptKey> present;
    for (const RosterPlayer& player : roster)
    {
        shown.push_back(player.traumas ? trauma_kinds(*player.traumas) : std::set<TraumaKind>{});
        for (TraumaKind kind : shown.back())
        {
            present.emplace(player.key, kind);
        }
    }
    // `present` is filled from the whole roster before any filter, so a player skipped for level
    // or scope keeps the stored attempts. A trauma absent from one planned roster loses its
    // attempt, even a Settled one, and starts afresh if it returns.
    std::erase_if(tracker.attempts, [&](const auto& entry) { return !present.contains(entry.first); });

    // With any other scope neither name list is read.
    const bool scoped = config.scope == AutoHealScope::Favorites || config.scope == AutoHealScope::SelfOnly;
    std::vector<HealCandidate> candidates;
    for (std::size_t i = 0; i < roster.size(); ++i)
    {
        const RosterPlayer& player = roster[i];
        if (config.skip_low_levels && player.level < LOW_LEVEL_LIMIT)
        {
            continue;
        }
        if (scoped)
        {
            const std::string nick = scope_nick(player.nick);
            // A nick found in both lists is skipped: blocked wins.
            if (!named_in(allowed, nick) || named_in(blocked, nick))
            {
                continue;
            }
        }
        for (TraumaKind kind : shown[i])
        {
            if (!config.auto_grades.contains(kind) || stock_paused(tracker, kind))
            {
                continue;
            }
            const auto attempt = tracker.attempts.find({player.key, kind});
            // Only Settled is filtered out here. The other attempts depend on the time and are
            // left to check_heal_attempt, so a returned candidate may still have to wait.
            if (attempt != tracker.attempts.end() && std::holds_alternative<Settled>(attempt->second))
            {
                continue;
            }
            candidates.push_back(HealCandidate{.key = player.key, .nick = player.nick, .kind = kind});
        }
    }
    return candidates;
}

AttemptCheck check_heal_attempt(
    const Attempts& attempts,
    std::uint64_t roster_ms,
    std::uint64_t now_ms,
    const HealCandidate& candidate)
{
    const auto found = attempts.find({candidate.key, candidate.kind});
    if (found == attempts.end())
    {
        return AttemptAllowed{};
    }
    // The return type is spelled out because the branches build different alternatives, and a
    // visitor must return one type.
    return std::visit(
        [&]<class T>(const T& attempt) -> AttemptCheck {
            if constexpr (std::is_same_v<T, Settled>)
            {
                return AttemptSkip{};
            }
            else if constexpr (std::is_same_v<T, Cooldown>)
            {
                // The end itself is allowed: with until_ms 5000, a time of 4999 skips and 5000
                // passes.
                return now_ms >= attempt.until_ms ? AttemptCheck{AttemptAllowed{}} : AttemptCheck{AttemptSkip{}};
            }
            else if constexpr (std::is_same_v<T, HealedAt>)
            {
                // A roster no newer than the heal may still show the trauma just treated. With
                // at_ms 1000, a roster of 1000 skips and one of 1001 allows another heal.
                return attempt.at_ms < roster_ms ? AttemptCheck{AttemptAllowed{}} : AttemptCheck{AttemptSkip{}};
            }
            else
            {
                // Two conditions must both hold: the due time has come, and after a heal the
                // roster is newer than it. With healed_at_ms 1000 and due_ms 1500, a roster of
                // 1200 passes at 1500, while a roster of 1000 skips however late it is.
                if ((attempt.healed && attempt.healed_at_ms >= roster_ms) || now_ms < attempt.due_ms)
                {
                    return AttemptSkip{};
                }
                return AttemptAllowed{attempt.last_try_ms};
            }
        },
        found->second);
}

// Returns a copy, so changes to it do not reach the attempts. A pair whose attempt is of another
// type gets the default record too.
TurboRecord find_turbo_record(const Attempts& attempts, const HealCandidate& candidate)
{
    const auto found = attempts.find({candidate.key, candidate.kind});
    if (found != attempts.end())
    {
        if (const auto* record = std::get_if<TurboRecord>(&found->second))
        {
            return *record;
        }
    }
    return TurboRecord{};
}

// Every outcome but Blocked changes the tracker. Each case decides separately about the kind's
// pause mark, the pair's attempt and the count of refusals, so a new case has to settle all three.
HealVerdict judge_heal_outcome(
    AutoHealTracker& tracker,
    const HealCandidate& candidate,
    HealOutcomeKind outcome,
    StockReason reason,
    std::uint64_t now_ms)
{
    const AttemptKey pair{candidate.key, candidate.kind};
    switch (outcome)
    {
        case HealOutcomeKind::RequestSent:
            // The kind's pause mark goes even though the request counts as a refusal; Failed
            // leaves the mark in place.
            tracker.paused.erase(candidate.kind);
            return count_refusal(tracker, pair);
        case HealOutcomeKind::Failed:
            return count_refusal(tracker, pair);
        case HealOutcomeKind::Healed:
            tracker.paused.erase(candidate.kind);
            // Not Settled: a roster read later that still shows the trauma makes the pair eligible
            // again.
            tracker.attempts[pair] = HealedAt{now_ms};
            // Breaks the row of refusals, but a fuse already tripped stays so until
            // lift_auto_heal_pauses.
            tracker.failures = 0;
            return HealVerdict{.say = true, .refresh = true, .pause = std::nullopt};
        case HealOutcomeKind::NoTrauma:
        case HealOutcomeKind::Unknown:
            tracker.paused.erase(candidate.kind);
            // There is no point in repeating these for the same pair, yet they do not count
            // towards the fuse and even reset its count.
            tracker.attempts[pair] = Settled{};
            tracker.failures = 0;
            return HealVerdict{.say = true, .refresh = true, .pause = std::nullopt};
        case HealOutcomeKind::InBattle:
        {
            tracker.paused.erase(candidate.kind);
            // Stays 0 unless the pair's stored attempt is a Cooldown, so any other attempt in
            // between restarts the waits. The refusal count is left alone: two failures, an
            // in-battle reply and a third failure still trip the fuse.
            std::uint32_t before = 0;
            if (const auto found = tracker.attempts.find(pair); found != tracker.attempts.end())
            {
                if (const auto* cooldown = std::get_if<Cooldown>(&found->second))
                {
                    before = cooldown->count;
                }
            }
            // The index stops at the last entry: the first reply waits 2000 ms, the second 4000,
            // and from the eighth on 60000.
            const std::uint64_t wait =
                BATTLE_BACKOFF_MS[std::min<std::uint32_t>(before, std::size(BATTLE_BACKOFF_MS) - 1)];
            // Held at the maximum, since wrapping to 0 would bring back the shortest wait and the
            // chat line.
            const std::uint32_t count = before == std::numeric_limits<std::uint32_t>::max() ? before : before + 1;
            tracker.attempts[pair] = Cooldown{.until_ms = saturating_add(now_ms, wait), .count = count};
            return HealVerdict{.say = before == 0, .refresh = false, .pause = std::nullopt};
        }
        case HealOutcomeKind::OutOfStock:
        {
            HealVerdict verdict{.say = false, .refresh = true, .pause = std::nullopt};
            // insert_or_assign reports an insertion only if the kind had no mark at all. When a
            // RecheckOnce try runs out of stock again, the reason replaces the mark without a
            // second pause notice. The pair's attempt is not touched, so it can be planned once
            // the pause ends.
            const auto [mark, inserted] = tracker.paused.insert_or_assign(candidate.kind, reason);
            (void)mark;
            if (inserted)
            {
                verdict.pause = StockPause{.reason = reason, .kind = candidate.kind};
            }
            return verdict;
        }
        // Leaves the tracker unchanged and asks for no message, refresh or pause.
        case HealOutcomeKind::Blocked:
            break;
    }
    return HealVerdict{};
}

// Pairs already Settled are not offered again by this; they still have to leave the roster first.
void lift_auto_heal_pauses(AutoHealTracker& tracker)
{
    tracker.paused.clear();
    tracker.failures = 0;
    tracker.fuse_tripped = false;
}

std::string_view trauma_key(TraumaKind kind)
{
    switch (kind)
    {
        case TraumaKind::Light:
            return "light";
        case TraumaKind::Medium:
            return "medium";
        case TraumaKind::Hard:
            return "hard";
        case TraumaKind::Battle:
            return "battle";
    }
    return "light";
}

// Searches through trauma_key, so both directions share one spelling. The match is exact, and an
// unknown key gives nullopt. A new kind must also be added to this list.
std::optional<TraumaKind> trauma_of_key(std::string_view key)
{
    for (const TraumaKind kind : {TraumaKind::Light, TraumaKind::Medium, TraumaKind::Hard, TraumaKind::Battle})
    {
        if (trauma_key(kind) == key)
        {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view stock_reason_text(StockReason reason)
{
    switch (reason)
    {
        case StockReason::Missing:
            return "нет аптечки для этой травмы";
        case StockReason::Unusable:
            return "аптечки есть, но использовать их сейчас нельзя — проверьте снаряжение доктора";
        case StockReason::OnlyCrafted:
            return "остались только крафтовые сумки — они пропускаются настройкой";
    }
    return "нет аптечки для этой травмы";
}

std::string pause_notice_text(const HealPause& pause)
{
    if (std::holds_alternative<FusePause>(pause))
    {
        return "Автолечение приостановлено после нескольких ошибок подряд (проверьте лицензию доктора). "
               "Нажмите «Возобновить» в настройках доктора.";
    }
    // HealPause has two alternatives and the fuse is handled above, so this get cannot fail.
    const auto& stock = std::get<StockPause>(pause);
    std::string text = "Автолечение (";
    text += notices::grade_text(stock.kind);
    text += ") приостановлено: ";
    text += stock_reason_text(stock.reason);
    text += ". Оно возобновится, когда вы выйдете из инвентаря, или нажмите «Возобновить» в настройках доктора.";
    return text;
}

AutoHealStatus auto_heal_status(const AutoHealTracker& tracker)
{
    AutoHealStatus status;
    status.fuse_tripped = tracker.fuse_tripped;
    // The map is ordered by kind, which gives the status its ascending order without sorting.
    for (const auto& [kind, mark] : tracker.paused)
    {
        if (const auto* reason = std::get_if<StockReason>(&mark))
        {
            status.paused.push_back(PausedKind{.trauma = kind, .reason = std::string(stock_reason_text(*reason))});
        }
    }
    return status;
}

nlohmann::ordered_json auto_heal_status_json(const AutoHealStatus& status)
{
    // Created as an array so that a status with no pauses gives [] and not null.
    nlohmann::ordered_json paused = nlohmann::ordered_json::array();
    for (const PausedKind& entry : status.paused)
    {
        nlohmann::ordered_json one;
        one["trauma"] = trauma_key(entry.trauma);
        one["reason"] = entry.reason;
        paused.push_back(std::move(one));
    }
    nlohmann::ordered_json out;
    out["paused"] = std::move(paused);
    out["fuseTripped"] = status.fuse_tripped;
    return out;
}

// Gaps are measured from the last roster, not from the present time. With roster_ms 10000 and
// cooldowns ending at 11000 and 15000, the nearest gap is 1000, raised to 2000; a single one
// ending at 19000 gives 9000, cut to 7000.
std::uint64_t in_battle_cadence_ms(const AutoHealTracker& tracker)
{
    std::optional<std::uint64_t> nearest;
    for (const auto& [pair, attempt] : tracker.attempts)
    {
        const auto* cooldown = std::get_if<Cooldown>(&attempt);
        // Also protects the subtraction below, which is unsigned and would wrap for an end before
        // the roster.
        if (cooldown == nullptr || cooldown->until_ms <= tracker.roster_ms)
        {
            continue;
        }
        const std::uint64_t gap = cooldown->until_ms - tracker.roster_ms;
        nearest = nearest ? std::min(*nearest, gap) : gap;
    }
    return nearest ? std::clamp(*nearest, CADENCE_MIN_MS, CADENCE_MAX_MS) : CADENCE_IDLE_MS;
}

} // namespace ruzad_ived::plugins::doctor::auto_heal
