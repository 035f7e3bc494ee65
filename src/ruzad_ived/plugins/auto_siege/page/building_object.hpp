#pragma once

// A building object's page with a bid board: its "objActions" links, its
// "objInfo" (name, upgrade price) and "objStatus" (the board) globals, the
// title of its "build" global and the vitals bar. The city defence tower's
// page, read by the sieges; the object's plain readers are in
// page/building.hpp, whose namespace this shares. All pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ruzad_ived/page/lookups.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/auto_siege/page/citydef.hpp"

namespace ruzad_ived::plugins::auto_siege::page::building_object
{

struct BuildingPage
{
    // objInfo.upPrice
    std::optional<std::uint64_t> up_price;
    // From objStatus; empty without it.
    plugins::auto_siege::page::citydef::BidBoard board;
    // Element 9 of the "build" global, trimmed.
    std::optional<std::string> title;
    // objInfo.name, trimmed.
    std::optional<std::string> name;
    ruzad_ived::page::ActionMap actions;
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals;

    friend bool operator==(const BuildingPage&, const BuildingPage&) = default;
};

// Fails on "objActions" and on an "objInfo" or "objStatus" literal that does
// not parse; globals that are missing or of another kind give empty fields.
[[nodiscard]] std::expected<BuildingPage, ruzad_ived::page::text::PageParseError> parse_obj_info(
    std::string_view bytes);

} // namespace ruzad_ived::plugins::auto_siege::page::building_object
