#pragma once

// The page scripts and styles of frontend/inject as the build compiled them:
// ASCII texts without their script or style tags, fixed for the process.
// Placeholders "__KD_<NAME>_HOST__" stand for host names that the rewrite
// configuration fills in.

#include <optional>
#include <span>
#include <string_view>

namespace rozuz_ovezoz::proxy::injected
{

extern const std::string_view BANNER_CSS;
extern const std::string_view FORUM_SHIM_JS;
extern const std::string_view GAME_DARK_CSS;
extern const std::string_view GAME_PALETTE_JS;
extern const std::string_view HOTKEY_FORWARDER_JS;
extern const std::string_view NO_DRAG_JS;
extern const std::string_view NO_MENU_JS;
extern const std::string_view OVERLAY_CORE_JS;
extern const std::string_view OVERLAY_EXPIRY_JS;
extern const std::string_view OVERLAY_NORM_JS;
extern const std::string_view SHIM_JS;

struct NamedText
{
    std::string_view file_name; // "shim.js", "banner.css"
    std::string_view text;
};

// Every compiled text, ordered by file name.
extern const std::span<const NamedText> ALL_TEXTS;

// The compiled text of that file name, none when the build has no such file.
[[nodiscard]] std::optional<std::string_view> find_text(std::string_view file_name);

} // namespace rozuz_ovezoz::proxy::injected
