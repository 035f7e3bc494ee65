#pragma once

// The application's compiled context: identity, front-end location, window
// icon, content security policy and the embedded assets. Built once at start
// on its own thread and never changed afterwards.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/app_assets.hpp"
#include "app/window/csp.hpp"

namespace keldmark_lib::context
{

inline constexpr int ICON_SIZE = 32;
using Icon = std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4>; // RGBA, row by row

struct SemanticVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

struct AppConfig
{
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string front_end_location;
    std::string development_url;
    std::vector<std::string> bundle_icons;
    window::csp::Policy release_policy;
    window::csp::Policy development_policy;
};

struct PackageInfo
{
    std::string name;
    SemanticVersion version;
    std::string internal_name;
    std::string authors;
    std::string description;
};

struct AppContext
{
    AppConfig config;
    const assets::app_assets::AssetSet* assets = nullptr;
    // The data folder's "pictures": a picture there replaces the front end's
    // of the same path (assets::app_assets::serve_app_asset); empty for none.
    std::filesystem::path pictures{};
    // The emoji font served at "/__app/fonts/emoji.ttf"; empty for none.
    std::filesystem::path emoji_font{};
    // The custom sounds store the page's cue files are read from
    // (assets::app_assets::serve_cue_file); empty for none.
    std::filesystem::path custom_sounds{};
    Icon default_window_icon{};
    PackageInfo package;
};

// The application's own 32 × 32 icon.
[[nodiscard]] Icon draw_icon();

// The policies name the window's origins; the loopback host builds its own
// from its ports with the same rules (window::csp::sources_for).
[[nodiscard]] AppContext generate_context();

} // namespace keldmark_lib::context
