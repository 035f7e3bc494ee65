#pragma once

// The game's four siege kinds and the classifier of their chat
// announcements: system lines beginning with "Внимание! " that name an
// attacked outpost, Octal or the watchtower.
//
// Thread: any; pure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::auto_siege::catalog
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::auto_siege::catalog";
inline constexpr std::size_t SIEGE_KIND_COUNT = 4;

// Labels by kind index.
inline constexpr std::array<std::string_view, SIEGE_KIND_COUNT> SIEGE_LABELS{
    "Форпост без артефактов",
    "Форпост с артефактами",
    "Октал",
    "Дозорная башня",
};

struct SiegeAnnouncement
{
    std::string label;
    std::string text; // without a leading "Внимание! ", trimmed
    bool operator==(const SiegeAnnouncement&) const = default;
};

// One flag per kind index: announcements of that kind are wanted.
using SiegeSwitches = std::array<bool, SIEGE_KIND_COUNT>;

// The kind index a system text announces; none for any other text.
[[nodiscard]] std::optional<std::size_t> siege_announcement_kind(std::string_view text);

// The hits among the system texts of one message, in order.
[[nodiscard]] std::vector<SiegeAnnouncement> classify_siege_announcement(
    const std::vector<std::string>& texts,
    const SiegeSwitches& switches);

} // namespace ruzad_ived::plugins::auto_siege::catalog
