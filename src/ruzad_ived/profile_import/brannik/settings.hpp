#pragma once
// The second form's other sections: castle buffs, drinking order, movement,
// digging, notebook, doctor, fishing, the attack menu, contacts and the
// features without a counterpart, each with its warning lines.
//
// Pure. Thread: any.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::brannik::settings
{

// The largest notebook text carried over, in bytes.
inline constexpr std::size_t NOTEBOOK_LIMIT = 4194304;

void read_user_settings(Elements root, ImportContext& context, const TileLabels& tile_labels);
[[nodiscard]] nlohmann::json read_favourite_tiles(const XmlElement& favourites, const TileLabels& tile_labels);
// Base64 of gzip data into UTF-8 text of at most NOTEBOOK_LIMIT bytes.
[[nodiscard]] std::optional<std::string> decode_notepad(std::string_view text);

} // namespace ruzad_ived::profile_import::brannik::settings
