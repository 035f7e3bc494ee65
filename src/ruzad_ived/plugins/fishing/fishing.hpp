#pragma once

// Rules of fishing that need no engine: the fish table, the reader of a
// catch text, the rod catalogue, the retry causes and their delays, and the
// driver's stop texts.
//
// Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruzad_ived::plugins::fishing
{

struct FishSpecies
{
    std::string_view name{}; // normalised: lower case, "ё" as "е"
    double kg = 0.0;         // mass of one fish
};

inline constexpr std::array<FishSpecies, 19> FISH_TABLE = {{
    {"верхоплавка", 2}, {"красноперка", 2}, {"бычок", 2}, {"ерш", 2}, {"плотва", 2},  {"пескарь", 2}, {"карась", 2},
    {"подлещик", 2},    {"карп", 2},        {"окунь", 2}, {"лещ", 2}, {"голавль", 2}, {"налим", 3},   {"язь", 2},
    {"щука", 5},        {"линь", 2},        {"судак", 2}, {"сом", 4}, {"форель", 5},
}};

// The mass of one fish of the species, the name compared after
// `normalize_name` and exactly otherwise; none for a species not listed.
[[nodiscard]] std::optional<double> fish_species_by_name(std::string_view name);

// What a catch text reports.
struct FishingCatch
{
    std::string species{}; // as written in the text
    std::uint32_t bite = 0;
    std::uint32_t catch_count = 0;

    friend bool operator==(const FishingCatch&, const FishingCatch&) = default;
};

// Reads the "Вид ресурса", "Клёв" and "Улов" lines of a catch text; none
// without a species. A count without digits or beyond u32 reads as 0.
[[nodiscard]] std::optional<FishingCatch> parse_fishing_stats(std::string_view text);

// The rod catalogue in trial order; the first eight are the default `rods`.
inline constexpr std::array<std::string_view, 10> ROD_CATALOGUE = {
    "Телескопический Спиннинг",
    "Телескопическая Удочка",
    "Бамбуковая 3-х Коленная Удочка",
    "Бамбуковая 2-х Коленная Удочка",
    "Бамбуковая Удочка",
    "Ивовая Удочка",
    "Ореховая Удочка",
    "Зачарованная Удочка Новичка",
    "Удочка мастера-рыбака",
    "Праздничная Удочка Рыбака",
};

inline constexpr std::size_t DEFAULT_ROD_COUNT = 8;

// The catalogue's own form of the rod an item name names (`names_match`).
[[nodiscard]] std::optional<std::string_view> canonical_rod_name(std::string_view item_name);

// One of the last two catalogue rows, under `names_match`.
[[nodiscard]] bool is_special_fishing_rod(std::string_view name);

// The first name equal byte for byte to one of the eight default rods.
[[nodiscard]] std::optional<std::string> first_known_fishing_rod(std::span<const std::string> names);

// Why a cycle is retried; the published "cause".
enum class RetryCause : std::uint8_t
{
    reload,
    rejected,
    unavailable,
    deferred,
    gear_invalid,
    unrecognized,
};

// "reload", "gear_invalid", ...
[[nodiscard]] std::string_view retry_cause_name(RetryCause cause);

// The text a failed manual cast shows for the cause.
[[nodiscard]] std::string_view retry_cause_text(RetryCause cause);

// delay(n): 30, 60, 120, 300, 600 s for n = 1..5, 900 s beyond; 0 counts as 1.
[[nodiscard]] std::uint16_t retry_delay_secs(std::uint8_t attempt);

// Why fishing cannot go on.
struct FishingStopReason
{
    enum class Kind : std::uint8_t
    {
        NoBait,
        NoRod,
        RodRefused,
        NoNet,
        NotAtWater,
        PageUnreadable,
        Overweight,
        Captcha,
        Other,
    };
    Kind kind = Kind::NoBait;
    // Only for Other.
    std::string text{};

    friend bool operator==(const FishingStopReason&, const FishingStopReason&) = default;
};

// The reason's text; empty for Overweight and Captcha, which become stops of their own.
[[nodiscard]] std::string fishing_stop_text(const FishingStopReason& reason);

// The reason as log lines show it: "NoBait", "RodUnusable", "Error(\"…\")".
[[nodiscard]] std::string fishing_stop_debug(const FishingStopReason& reason);

// The chat line when auto-fishing stops for the reason.
[[nodiscard]] std::string fishing_auto_stop_text(const FishingStopReason& reason);

// The chat line when a manual cast fails for the reason.
[[nodiscard]] std::string fishing_manual_stop_text(const FishingStopReason& reason);

} // namespace ruzad_ived::plugins::fishing
