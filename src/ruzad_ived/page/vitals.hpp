#pragma once

// The character's vitals bar as a page carries it: a call
// "ins_HP(hp, hp_max, mp, mp_max[, int_hp[, int_mp]])" or the array global
// "inshp" with the same numbers. All pure; a defect of the bar reads as no
// bar.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruzad_ived::page::jsglobals
{
class PageVars;
} // namespace ruzad_ived::page::jsglobals

namespace ruzad_ived::page::vitals
{

struct PageVitals
{
    std::uint32_t hp = 0;
    std::uint32_t hp_max = 0;
    std::uint32_t mp = 0;
    std::uint32_t mp_max = 0;
    // 0 when the page does not give the figure.
    std::uint32_t int_hp = 0;
    std::uint32_t int_mp = 0;

    friend bool operator==(const PageVitals&, const PageVitals&) = default;
};

// A record of the four counts that the health and mana thresholds weigh;
// the battle driver's own vitals record is one too.
template <class V>
concept VitalsSource = requires(const V& v)
{
    {
        v.hp
        } -> std::convertible_to<std::uint32_t>;
    {
        v.hp_max
        } -> std::convertible_to<std::uint32_t>;
    {
        v.mp
        } -> std::convertible_to<std::uint32_t>;
    {
        v.mp_max
        } -> std::convertible_to<std::uint32_t>;
};

// current / maximum in single precision, at most 1; 0 for a maximum of 0,
// so never NaN or infinite.
[[nodiscard]] constexpr float vitals_ratio(std::uint32_t current, std::uint32_t maximum) noexcept
{
    if (maximum == 0)
    {
        return 0.0F;
    }
    return std::min(static_cast<float>(current) / static_cast<float>(maximum), 1.0F);
}

template <VitalsSource V>
[[nodiscard]] constexpr float hp_ratio(const V& v) noexcept
{
    return vitals_ratio(v.hp, v.hp_max);
}

template <VitalsSource V>
[[nodiscard]] constexpr float mp_ratio(const V& v) noexcept
{
    return vitals_ratio(v.mp, v.mp_max);
}

// Whatever the maximum says.
template <VitalsSource V>
[[nodiscard]] constexpr bool is_alive(const V& v) noexcept
{
    return v.hp != 0;
}

// Only the first "ins_HP(" of the page is read.
[[nodiscard]] std::optional<PageVitals> parse_ins_hp(std::string_view page);

// The array global "inshp" of a decoded page: four to six numbers, each
// rounded down and held to 0 ... 4294967295. Absent on any defect.
[[nodiscard]] std::optional<PageVitals> parse_inshp(std::string_view page);
// The same, looked up among the globals a reader of the page found already.
[[nodiscard]] std::optional<PageVitals> parse_inshp(const jsglobals::PageVars& vars);

// The call form first; the array global only when the call gives nothing.
[[nodiscard]] std::optional<PageVitals> read_page_vitals(std::string_view page);

// The "hpmp" object of page payloads: hp, hp_max, mp, mp_max, int_hp, int_mp.
[[nodiscard]] nlohmann::ordered_json vitals_json(const PageVitals& vitals);

} // namespace ruzad_ived::page::vitals
