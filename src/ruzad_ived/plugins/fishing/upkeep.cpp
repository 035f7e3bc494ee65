/*
 * Decides when the fishing driver may reload the map page, read the tiredness again or go back to
 * the map, and words the related log lines. Nothing here reads a clock or sends a request: the
 * caller passes the time in and acts on the answer. MapRefresh keeps its state between calls,
 * while the free functions keep none, so their last-run times are the caller's to store. The count
 * that request raises is cleared by see_page or reset_count, and grace_over also waits for
 * completed.
 */
#include "ruzad_ived/plugins/fishing/upkeep.hpp"

#include <cmath>

#include <fmt/format.h>

namespace ruzad_ived::plugins::fishing::upkeep
{

namespace
{

using Kind = page::PageKind::Variant;
using Phase = step::FishingPhase;

// No earlier time counts as elapsed, and so does a clock that moved backwards, so a time
// correction can't hold an action up. With a spacing of 30'000 and a last time of 100'000, 129'999
// is too early and 130'000 is due.
bool since(std::optional<std::uint64_t> last_ms, std::uint64_t now_ms, std::uint64_t spacing_ms)
{
    return !last_ms || now_ms < *last_ms || now_ms - *last_ms >= spacing_ms;
}

} // namespace

void MapRefresh::see_page(std::optional<page::PageKind::Variant> page)
{
    // An empty page differs from Unknown as well, so it also clears the count.
    if (page != Kind::Unknown)
    {
        count_ = 0;
    }
}

void MapRefresh::completed(std::uint64_t now_ms)
{
    // A completion with no reload outstanding is ignored, so it can't push the end of the grace
    // back.
    if (in_flight_)
    {
        in_flight_ = false;
        last_completed_ms_ = now_ms;
    }
}

void MapRefresh::reset_count()
{
    // The times and the in-flight flag stay, so a reset doesn't allow an earlier reload.
    count_ = 0;
}

std::variant<RefreshSkipped, RefreshAsked> MapRefresh::request(
    std::optional<page::PageKind::Variant> page,
    std::uint64_t now_ms)
{
    const bool unreadable = page == Kind::Unknown;
    // Tested before any state changes, so count_ never passes the limit.
    if (unreadable && count_ >= UNREADABLE_REFRESH_LIMIT)
    {
        return RefreshSkipped{"fishing: unreadable-page refreshes spent — waiting out the grace"};
    }
    if (!since(last_asked_ms_, now_ms, REFRESH_SPACING_MS))
    {
        return RefreshSkipped{"fishing: map-page refresh just asked for — skipping"};
    }
    // Readable and unreadable pages share this one spacing.
    last_asked_ms_ = now_ms;
    in_flight_ = true;
    if (!unreadable)
    {
        return RefreshAsked{std::nullopt};
    }
    ++count_;
    return RefreshAsked{count_};
}

bool MapRefresh::grace_over(std::uint64_t now_ms) const
{
    // If the fourth reload completes at 92'000, the grace is over from 122'000.
    return count_ >= UNREADABLE_REFRESH_LIMIT && !in_flight_ && since(last_completed_ms_, now_ms, REFRESH_SPACING_MS);
}

std::string unreadable_log_line(std::uint8_t count)
{
    return fmt::format(
        "fishing: page unreadable ({}/{}) — re-reading main.php before deciding",
        count,
        UNREADABLE_REFRESH_LIMIT);
}

bool tiredness_refresh_due(
    const step::FishingPhase& phase,
    const step::FishingSnapshot& snapshot,
    const step::FishingSettings& settings,
    std::optional<std::uint64_t> last_read_ms,
    std::uint64_t now_ms)
{
    const bool resting =
        phase.is<Phase::Off>() || phase.is<Phase::Idle>() || phase.is<Phase::TooTired>() || phase.is<Phase::Cooldown>();
    return settings.auto_fish && resting && snapshot.on_map() && snapshot.readable() && !snapshot.fishing_button &&
           !snapshot.map_cooldown && !snapshot.movement_active && !snapshot.captcha &&
           since(last_read_ms, now_ms, TIREDNESS_SPACING_MS);
}

bool return_to_map_due(
    const step::FishingPhase& phase,
    const step::FishingSettings& settings,
    const ReturnFacts& facts,
    std::optional<std::uint64_t> last_return_ms,
    std::uint64_t now_ms)
{
    // An empty page matches none of these and so doesn't count as away.
    const bool away =
        facts.page == Kind::Inventory || facts.page == Kind::Info || (facts.page == Kind::Battle && facts.battle_idle);
    return phase.is<Phase::Idle>() && settings.auto_fish && away && facts.requests_in_flight == 0 &&
           facts.return_url_known && since(last_return_ms, now_ms, RETURN_SPACING_MS);
}

std::string retry_log_line(RetryCause cause, std::uint8_t attempt)
{
    return fmt::format(
        "fishing: {} — retry #{} in {}s; auto-fishing stays on",
        retry_cause_name(cause),
        attempt,
        retry_delay_secs(attempt));
}

std::optional<std::string> mass_miss_log_line(double known_kg, double dialog_kg)
{
    const double difference = dialog_kg - known_kg;
    // The negated test also sends a NaN difference to the empty result.
    if (!(std::fabs(difference) > 0.01))
    {
        return std::nullopt;
    }
    return fmt::format(
        "fishing mass estimate missed: predicted {:.2f} kg, dialog says {:.2f} kg ({:+.2f})",
        known_kg,
        dialog_kg,
        difference);
}

} // namespace ruzad_ived::plugins::fishing::upkeep
