#pragma once
// The second form's profile (root "profile"): the character from <user>, the
// waits and the restore elixir, the battle groups, the timers and the other
// sections.
//
// Pure. Thread: any.

#include <cstdint>
#include <expected>
#include <string>

#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::brannik
{

[[nodiscard]] std::expected<ImportedCharacter, std::string> import_brannik_profile(
    Elements root,
    ImportContext& context,
    std::int64_t now_ms,
    const TileLabels& tile_labels);

} // namespace ruzad_ived::profile_import::brannik
