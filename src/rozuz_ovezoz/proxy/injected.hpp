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

extern const std::string_view AUCTION_OVERLAY_JS;
extern const std::string_view BANNER_CSS;
extern const std::string_view BATTLE_BUTTONS_JS;
extern const std::string_view CASTLE_OVERLAY_JS;
extern const std::string_view CITY_HALL_OVERLAY_JS;
extern const std::string_view CRAFT_SELECT_ALL_JS;
extern const std::string_view DEALER_HOUSE_OVERLAY_JS;
extern const std::string_view FORUM_SHIM_JS;
extern const std::string_view GAME_DARK_CSS;
extern const std::string_view GAME_PALETTE_JS;
extern const std::string_view HOLD_REPEAT_JS;
extern const std::string_view HOTKEY_FORWARDER_JS;
extern const std::string_view INVENTORY_OVERLAY_JS;
extern const std::string_view MARKET_OVERLAY_JS;
extern const std::string_view NO_DRAG_JS;
extern const std::string_view NO_MENU_JS;
extern const std::string_view OVERLAY_CORE_JS;
extern const std::string_view OVERLAY_EXPIRY_JS;
extern const std::string_view OVERLAY_NORM_JS;
extern const std::string_view POST_OFFICE_OVERLAY_JS;
extern const std::string_view PRESENTS_OVERLAY_JS;
extern const std::string_view QUEST_BRIDGE_JS;
extern const std::string_view RESOURCE_EXCHANGE_OVERLAY_JS;
extern const std::string_view SHIM_JS;
extern const std::string_view SHOP_OVERLAY_JS;
extern const std::string_view SLOT_OVERLAY_JS;
extern const std::string_view SOUVENIR_SHOP_OVERLAY_JS;
extern const std::string_view TREASURY_OVERLAY_JS;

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
