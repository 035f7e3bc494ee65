#pragma once

// The mine knowledge bundle: the store's marks, notes and digging samples as
// one JSON text of kind "keldmark.mine-tiles", for a file the user keeps or
// shares, read back by the mine knowledge reader. Also the store's own source
// id, which names this character's samples inside bundles and is made the
// first time a bundle is built.
//
// Thread: any; the store is read and changed only under its own lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"

namespace rozuz_ovezoz::plugins::mines::bundle
{

inline constexpr std::string_view MINE_BUNDLE_KIND = "keldmark.mine-tiles";
inline constexpr std::uint64_t MINE_BUNDLE_VERSION = 2;

// 32 lower-case hexadecimal digits from 16 random bytes.
[[nodiscard]] std::string new_source_id();

struct BundleScope
{
    // Cells changed after this time only; 0 takes every cell.
    std::uint64_t since = 0;
    // A source whose samples stay out.
    std::optional<std::string> exclude_source{};
};

// The bundle text of `store`, written with two-space indentation; `own_id`
// names the store's own samples. "{}" when the text cannot be written.
[[nodiscard]] std::string mine_bundle_text(
    const tiles::MineTiles& store,
    std::string_view own_id,
    std::string_view app_version,
    std::uint64_t exported_at_ms,
    const BundleScope& scope);

// The store's own source id, made, saved and emitted as below when it has
// none; without a path a new id that nobody keeps.
[[nodiscard]] std::string ensure_source_id(
    const std::optional<std::filesystem::path>& path,
    const std::function<void(const nlohmann::json&)>& emit);

// The bundle of the store of `path` (an empty store without one). A store
// without an own source id gets one first, saved, and `emit` gets the whole
// store then.
[[nodiscard]] std::string build_mine_knowledge_bundle(
    const std::optional<std::filesystem::path>& path,
    std::string_view app_version,
    std::uint64_t now_ms,
    const BundleScope& scope,
    const std::function<void(const nlohmann::json&)>& emit);

} // namespace rozuz_ovezoz::plugins::mines::bundle
