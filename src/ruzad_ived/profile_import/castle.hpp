#pragma once
// The castle buff settings both profile forms keep, into section
// "clan_castle".
//
// Pure. Thread: any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::castle
{

struct CastleInput
{
    std::vector<std::string> effects;
    std::optional<std::uint32_t> teleport_id;
    std::optional<std::string> castle_cell;
    std::optional<std::string> back_cell;
};

// The tile code, or none with the warning naming the label ("замка", "возврата").
[[nodiscard]] std::optional<std::string> parse_castle_cell(
    std::string_view cell,
    std::string_view label,
    std::vector<std::string>& warnings);

void import_castle_section(const CastleInput& input, ImportContext& context);

} // namespace ruzad_ived::profile_import::castle
