#pragma once

// The settings document in memory: its root, the table of its sections, and the
// pure operations every other part relies on. Loading never fails: whatever it
// is given, it returns a usable document and says in the log what it dropped.
// Log lines go to the target "ruzad_ived::settings".
//
// Thread: any; nothing here holds state. Callers own the document while they
// call these functions.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::settings
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::settings";

// Section name to section value, ordered by the names' bytes. A section is
// normally an object, but any value read from a file stays as read.
using SectionMap = nlohmann::json::object_t;

struct SettingsRoot
{
    std::uint32_t version = 2;
    SectionMap plugins;
    // Every other top-level key of the document as read; written after "plugins".
    SectionMap extra;

    bool operator==(const SettingsRoot&) const = default;
};

enum class SectionScope : std::uint8_t
{
    Global = 0,
    PerCharacter = 1,
};

// What the castle trip honours of the clan_castle section's "out" and "back"
// legs. Mask bits: 0 "complectBefore", 1 "teleport", 2 "complectArrival",
// 3 "blissArrival".
struct TripLegs
{
    bool return_leg_considered;
    std::uint8_t return_mask;
    bool return_enabled_when_missing;
    std::uint8_t outward_mask;

    bool operator==(const TripLegs&) const = default;
};

struct SectionSpec
{
    std::string_view name;
    std::span<const std::string_view> private_keys; // removed by strip_private_keys
    std::optional<std::string_view> default_text;   // a JSON object as text
    std::optional<TripLegs> trip_legs;              // clan_castle only
    SectionScope scope;
};

inline constexpr std::size_t SECTION_COUNT = 51;

// The sections in their fixed order: extract_player_slice moves and
// apply_section_defaults fills them in this order.
extern const std::array<SectionSpec, SECTION_COUNT> SECTION_TABLE;

// The row of that exact (case-sensitive) name.
[[nodiscard]] const SectionSpec* find_section(std::string_view name);

// The compiled-in default of a section, for readers that read a section
// together with its default; none for a section without one.
[[nodiscard]] std::optional<std::string_view> section_default_text(std::string_view name);

// Parses the whole text as one JSON value and reads it with settings_from_value;
// text that is no JSON gives the default root and a warning that names the
// position and kind of the error, never the text.
[[nodiscard]] SettingsRoot parse_settings_text(std::string_view text);

// The same, telling whether the text held a document at all: false when it is
// no JSON or its root is no object, and the root is then the default.
struct ParsedSettings
{
    SettingsRoot root;
    bool is_document = true;
};

[[nodiscard]] ParsedSettings parse_settings_document(std::string_view text);

[[nodiscard]] SettingsRoot settings_from_value(nlohmann::json value);

// The document as the settings file holds it: "version", "plugins", then the
// extra keys, pretty-printed with two spaces.
[[nodiscard]] std::string settings_to_text(const SettingsRoot& root);

// Deep-fills every section of the given scope that has a default, in table
// order; present members are never replaced.
void apply_section_defaults(SectionMap& plugins, std::span<const SectionSpec> table, SectionScope scope);

// Inserts into `target` every member of `defaults` that it lacks, recursing
// into members that are objects on both sides. Non-objects are left alone.
void merge_missing_keys(nlohmann::json& target, const nlohmann::json& defaults);

// Moves every per-character section out of `plugins` into a new root.
[[nodiscard]] SettingsRoot extract_player_slice(SectionMap& plugins);

// Keeps only the per-character sections.
void retain_player_sections(SectionMap& plugins);

// Removes each row's private keys from the top level of its section.
void strip_private_keys(SectionMap& plugins);

// The section as an object for editing, created (or replacing a non-object) as
// needed. The reference lives as long as the member stays in `plugins`.
[[nodiscard]] nlohmann::json& section_object_mut(SectionMap& plugins, std::string_view name);

// A switch of a section object: the member's value when it is a JSON boolean,
// else `fallback` (missing, null, a number or a text all count as unset).
[[nodiscard]] bool switch_value(const nlohmann::json& section, std::string_view key, bool fallback);

// The text trimmed of Unicode white space; none when absent or blank.
[[nodiscard]] std::optional<std::string> non_blank_text(const std::optional<std::string>& text);

} // namespace ruzad_ived::settings
