#pragma once

// The fishing driver's clocks around the step: when a map refresh may be
// asked for and when an unreadable page has had its refreshes, when the
// tiredness may be read again, and when a character waiting off the map is
// sent back. Times are milliseconds since the Unix epoch, handed in.
//
// Pure; owned by the driver's task.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"

namespace ruzad_ived::plugins::fishing::upkeep
{

// Refreshes made for an unreadable page before it counts as spent.
inline constexpr std::uint8_t UNREADABLE_REFRESH_LIMIT = 4;
inline constexpr std::uint64_t REFRESH_SPACING_MS = 30'000;
inline constexpr std::uint64_t TIREDNESS_SPACING_MS = 30'000;
inline constexpr std::uint64_t RETURN_SPACING_MS = 60'000;

struct RefreshSkipped
{
    // "fishing: unreadable-page refreshes spent — waiting out the grace" or
    // "fishing: map-page refresh just asked for — skipping" (debug).
    std::string_view log_line;
};

struct RefreshAsked
{
    // The unreadable page's count after this one, or none on a readable page.
    std::optional<std::uint8_t> unreadable_count;
};

// The refreshes of the map page, and the unreadable page's grace.
class MapRefresh
{
public:
    // The current page kind, seen before each step: anything but Unknown
    // starts the count again.
    void see_page(std::optional<page::PageKind::Variant> page);
    // The reload in flight finished, or was dropped.
    void completed(std::uint64_t now_ms);
    // Phase Off starts the count again.
    void reset_count();

    // The RefreshMap effect: skipped, or asked for (a reload is then sent).
    [[nodiscard]] std::variant<RefreshSkipped, RefreshAsked> request(
        std::optional<page::PageKind::Variant> page,
        std::uint64_t now_ms);

    // The count reached the limit, no reload is in flight, and none has
    // completed or the last did at least 30 s ago.
    [[nodiscard]] bool grace_over(std::uint64_t now_ms) const;

    [[nodiscard]] std::uint8_t count() const noexcept
    {
        return count_;
    }

private:
    std::uint8_t count_ = 0;
    std::optional<std::uint64_t> last_asked_ms_;
    std::optional<std::uint64_t> last_completed_ms_;
    bool in_flight_ = false;
};

// "fishing: page unreadable (2/4) — re-reading main.php before deciding"
[[nodiscard]] std::string unreadable_log_line(std::uint8_t count);

// Whether the tiredness should be read before this step: auto-fishing on, a
// resting phase (Off, Idle, TooTired, Cooldown), a readable map page without
// the fishing button, free to act, and 30 s since the last read.
[[nodiscard]] bool tiredness_refresh_due(
    const step::FishingPhase& phase,
    const step::FishingSnapshot& snapshot,
    const step::FishingSettings& settings,
    std::optional<std::uint64_t> last_read_ms,
    std::uint64_t now_ms);

// Whether an Idle auto-fisher on an Inventory or Info page (or a battle page
// while the battle automation idles) should be sent back to the map: no game
// request in flight, 60 s since the last return, and a way back known.
struct ReturnFacts
{
    std::optional<page::PageKind::Variant> page;
    bool battle_idle = false;
    std::uint32_t requests_in_flight = 0;
    bool return_url_known = false;
};

[[nodiscard]] bool return_to_map_due(
    const step::FishingPhase& phase,
    const step::FishingSettings& settings,
    const ReturnFacts& facts,
    std::optional<std::uint64_t> last_return_ms,
    std::uint64_t now_ms);

// "fishing: reload — retry #3 in 120s; auto-fishing stays on"
[[nodiscard]] std::string retry_log_line(RetryCause cause, std::uint8_t attempt);

// The warning when the dialog's mass differs from the known weight by more
// than 0.01 kg; none otherwise.
[[nodiscard]] std::optional<std::string> mass_miss_log_line(double known_kg, double dialog_kg);

} // namespace ruzad_ived::plugins::fishing::upkeep
