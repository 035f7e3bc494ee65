#pragma once

// The "no-autologin" marker of a character that the client logged out on its
// own, so it is not logged back in automatically, and the scan of the
// sessions root that the two character lists share. Every id is checked
// before it becomes a path.
//
// Thread: any; short file work.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::session::markers
{

inline constexpr std::string_view MARKER_FILE = "no-autologin";

// Writes the empty marker; the error text names the failed step.
[[nodiscard]] std::expected<std::filesystem::path, std::string> write_auto_login_inhibit(
    const std::filesystem::path& sessions_root,
    std::string_view character_id);

// True when a marker was removed.
[[nodiscard]] bool clear_auto_login_inhibit(const std::filesystem::path& sessions_root, std::string_view character_id);

// The valid character ids among the root's entries, in listing order.
[[nodiscard]] std::vector<std::string> scan_session_ids(const std::filesystem::path& sessions_root);

[[nodiscard]] std::vector<std::string> list_inhibited_characters(const std::filesystem::path& sessions_root);
// Characters whose lock another process holds; never this process's own.
[[nodiscard]] std::vector<std::string> list_live_characters(proxy_state::ProxyState& state);

} // namespace rozuz_ovezoz::session::markers
