#pragma once

// The shared mine map operations behind the front end's map commands:
// create, link, change and delete a map on the mine map service, and sync
// and publish the active character's mine knowledge with it. Every call
// builds its own client and session and keeps nothing; the caller keeps the
// map's credentials, the sync cursor and the push time.
//
// Every failure is logged once at warning level, "mine map: <op> failed:
// <text>", and answered with the same text.
//
// Thread: any task; requests block it, no lock is held across one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/plugins/mines/service.hpp"

namespace rozuz_ovezoz::plugins::mines::sync
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::mine_sync";
inline constexpr std::string_view NO_OWNER_TOKEN_TEXT = "Нужен ключ владельца карты";
// Pulled knowledge is filed under this prefix and the map's key.
inline constexpr std::string_view MAP_SOURCE_PREFIX = "map:";

// What the operations use of the engine.
struct MineSyncPorts
{
    // The client of one call, through the saved egress proxy.
    std::function<std::expected<std::shared_ptr<http::Client>, std::string>()> build_client;
    // The service's origin, without a trailing "/".
    std::string base;
    // The active character's mine tiles store; none without a character.
    std::optional<std::filesystem::path> tiles_path;
    // "mine:tiles" with the whole store.
    std::function<void(const nlohmann::json&)> emit_tiles;
    // Milliseconds since 1970 (0 before it).
    std::function<std::uint64_t()> now_ms;
};

using Answer = std::expected<nlohmann::ordered_json, std::string>;

// {"key", "owner_token", "protected"} of the new map.
[[nodiscard]] Answer create_mine_map(
    const MineSyncPorts& ports,
    const std::string& title,
    const std::optional<std::string>& password);

// {"key", "title", "protected", "cells", "updated_at"} as the service tells.
[[nodiscard]] Answer link_mine_map(const MineSyncPorts& ports, const service::MapCredentials& credentials);

// Null; sends nothing when neither a title nor a non-empty password is given.
[[nodiscard]] Answer set_mine_map_meta(
    const MineSyncPorts& ports,
    const service::MapCredentials& credentials,
    const std::optional<std::string>& title,
    const std::optional<std::string>& password);

// Null.
[[nodiscard]] Answer delete_mine_map(const MineSyncPorts& ports, const service::MapCredentials& credentials);

struct SyncRequest
{
    service::MapCredentials credentials;
    // The "by" of the push.
    std::string label;
    std::string app_version;
    std::uint64_t cursor = 0;
    std::uint64_t pushed_at = 0;
};

// Pulls what the map learned after the cursor, merges it under "map:<key>",
// and pushes what the character learned after `pushed_at`:
// {"pulled", "pushed" (null when nothing was pushed), "cursor", "pushed_at"}.
[[nodiscard]] Answer sync_mine_map(const MineSyncPorts& ports, const SyncRequest& request);

// Pushes all the character knows but what came from this map: the service's
// summary.
[[nodiscard]] Answer publish_mine_map(const MineSyncPorts& ports, const SyncRequest& request);

// The pulled cells with all their samples folded into the one sample of
// `source`, so that knowledge from the map is filed under the map alone and
// never goes back to it.
[[nodiscard]] tiles::MineKnowledgeBatch file_under_source(tiles::MineKnowledgeBatch batch, const std::string& source);

} // namespace rozuz_ovezoz::plugins::mines::sync
