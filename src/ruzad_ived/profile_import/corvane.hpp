#pragma once
// The first form's profile (root "Profile"): the character, the login
// sections, and the battle, timers, castle and other sections. The proxy
// builder and the restore elixir value serve the second form as well.
//
// Pure. Thread: any.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::corvane
{

[[nodiscard]] std::expected<ImportedCharacter, std::string> import_corvane_profile(
    Elements root,
    ImportContext& context,
    std::int64_t now_ms,
    const TileLabels& tile_labels,
    std::span<const GameEndpoint> endpoints);

// An HTTP proxy of "host:port", or none; one warning in every case.
[[nodiscard]] std::optional<settings::proxy::ProxyConfig> build_imported_proxy(
    std::string_view address,
    bool enabled,
    std::optional<std::string_view> username,
    std::optional<std::string_view> password,
    std::vector<std::string>& warnings);

// None when neither switch is on.
[[nodiscard]] std::optional<nlohmann::json> restore_elixir_value(
    bool hp_on,
    std::int64_t hp_threshold,
    bool mp_on,
    std::int64_t mp_threshold);

} // namespace ruzad_ived::profile_import::corvane
