#pragma once

// The character's vitals bar as a page carries it.

#include <cstdint>
#include <optional>
#include <string_view>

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

// The array global "inshp" of a decoded page: four to six numbers, each
// rounded down and held to 0 ... 4294967295. Absent on any defect.
[[nodiscard]] std::optional<PageVitals> parse_inshp(std::string_view page);

} // namespace ruzad_ived::page::vitals
