#pragma once

// The framework facilities' permission manifests and the application's
// capabilities (the data under data/permissions), and their resolution into
// the command authority. The build runs this once (tools/permission_table);
// the client carries only the resolved table.
//
// Thread: any; pure functions of their arguments.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/authority.hpp"

namespace keldmark_lib::commands::permission_manifests
{

// The data files are the repository's own; these only bound a broken one.
inline constexpr std::size_t MAX_DATA_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_JSON_DEPTH = 16;
// Sets name sets ("core:default" names "core:window:default"); deeper than
// this is a loop.
inline constexpr std::size_t MAX_SET_DEPTH = 8;

struct PermissionRule
{
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<authority::ScopeValues> scope;
};

struct PermissionManifest
{
    // "core:window", "dialog"; "core" is the framework core as a whole.
    std::string key;
    // Permission identifiers of this manifest, or references "<key>:<id>".
    std::vector<std::string> default_set;
    std::map<std::string, PermissionRule, std::less<>> permissions;
};

using Manifests = std::map<std::string, PermissionManifest, std::less<>>;

struct Capability
{
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    // References "<manifest key>:<permission or set>", "core:path:default".
    std::vector<std::string> permissions;
};

struct Capabilities
{
    std::vector<Capability> capabilities;
    // Facilities this build does not answer: granting them would let calls
    // through to nothing, so their permissions stay out of the table.
    std::vector<std::string> unanswered;
};

// Each command `c` of a manifest's "commands" has the pair "allow-c" and
// "deny-c" (underscores as hyphens); "permissions" adds the others.
[[nodiscard]] std::expected<Manifests, std::string> read_manifests(std::string_view text);

[[nodiscard]] std::expected<Capabilities, std::string> read_capabilities(std::string_view text);

// Capabilities in identifier order, each reference expanded in its order;
// a command granted twice has two entries.
[[nodiscard]] std::expected<authority::CommandAuthority, std::string> resolve(
    const Manifests& manifests,
    const Capabilities& capabilities);

} // namespace keldmark_lib::commands::permission_manifests
