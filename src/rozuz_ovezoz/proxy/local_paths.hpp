#pragma once

// Local path forms that the pipeline reads before routing: replay addresses,
// which stand for the game path after their prefix, and the chat roster beacon.

#include <string>
#include <string_view>

namespace rozuz_ovezoz::proxy::local_paths
{

// "/__replay/x..." -> "/x..."; any other path (and "/__replay/" alone) unchanged.
[[nodiscard]] std::string strip_replay_prefix(std::string_view path);

inline constexpr int NOT_BEACON = 2;
inline constexpr int BEACON = 0;
inline constexpr int BEACON_LOADING = 1;

// "/__kd/ch_list" alone or with a query: `BEACON_LOADING` when one parameter is
// exactly "l=1", else `BEACON`; any other path `NOT_BEACON`.
[[nodiscard]] int parse_ch_list_beacon(std::string_view path);

} // namespace rozuz_ovezoz::proxy::local_paths
