#pragma once
// The import of another client's profile file: its XML text read into an
// element tree, the form chosen by the root's name, and the conversion into a
// character, settings sections and Russian lines on what was not carried
// over. The shared records, the tree reader, the attribute readers and the
// section merge live here; the conversions in the modules beside it.
//
// Pure: no I/O, no state. Thread: any.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/settings/proxy.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::profile_import
{

// One element; the tree is torn down without recursion, so any depth that
// fits in memory is safe.
struct XmlElement
{
    std::string name;
    std::map<std::string, std::string, std::less<>> attributes;
    std::string text;
    std::vector<XmlElement> children;

    XmlElement() = default;

    explicit XmlElement(std::string element_name)
        : name(std::move(element_name))
    {}

    XmlElement(XmlElement&&) noexcept = default;
    XmlElement& operator=(XmlElement&&) noexcept = default;
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;
    ~XmlElement();
};

using Elements = std::span<const XmlElement>;

struct ImportContext
{
    std::vector<std::string> warnings;
    settings::SectionMap plugins;
};

// A tile code to a copy of its tile's tooltip (often empty); none when no
// tile has that id. An empty function knows no tile.
using TileLabels = std::function<std::optional<std::string>(std::string_view)>;

// A game server entry as the login settings list it.
struct GameEndpoint
{
    std::string id;
    std::string label;
};

struct ImportedCharacter
{
    std::string nick;
    std::optional<std::string> puid;
    std::optional<std::string> password;
    std::optional<std::string> flash_password;
    std::optional<settings::proxy::ProxyConfig> proxy;
};

struct ProfileImport
{
    ImportedCharacter character;
    settings::SectionMap plugins;
    std::vector<std::string> warnings;
};

// The longest profile text read; a picked file is at most 8 MiB as well.
inline constexpr std::size_t PROFILE_TEXT_LIMIT = std::size_t{8} << 20;
inline constexpr std::string_view TOO_LONG_TEXT = "файл профиля слишком большой (больше 8 МБ)";
inline constexpr std::string_view NO_ROOT_TEXT = "это не файл профиля: нет корневого элемента";
inline constexpr std::string_view STRAY_CLOSE_TEXT = "некорректный XML: лишний закрывающий тег";

// The root element of the profile text, or the refusal.
[[nodiscard]] std::expected<XmlElement, std::string> read_profile_tree(std::string_view text);

// The profile's character, sections and warnings, or the one refusal.
[[nodiscard]] std::expected<ProfileImport, std::string> import_profile(
    std::string_view text,
    std::int64_t now_ms,
    const TileLabels& tile_labels,
    std::span<const GameEndpoint> endpoints = {});

// ---- Readers shared by the conversions ----

// The first element of that name, or nullptr.
[[nodiscard]] const XmlElement* find_element(Elements elements, std::string_view name);

// The "DrinkSet" children of a "DrinkSets" element in document order, each
// with its id "cvset<n>", n counted from 1 over those children only: the
// timers and the consumable sets name a set by the same id.
struct DrinkSetId
{
    std::string id;
    const XmlElement* set = nullptr;
};

[[nodiscard]] std::vector<DrinkSetId> drink_set_ids(const XmlElement& sets);
// Present and not empty, as stored.
[[nodiscard]] std::optional<std::string_view> attr_text(const XmlElement& element, std::string_view name);
// Trimmed, an optional sign and digits, within 64 bits.
[[nodiscard]] std::optional<std::int64_t> attr_int(const XmlElement& element, std::string_view name);
// Trimmed "true" or "false" in any ASCII case.
[[nodiscard]] std::optional<bool> attr_bool(const XmlElement& element, std::string_view name);
// The same readings of a text.
[[nodiscard]] std::optional<std::int64_t> read_int(std::string_view text);
[[nodiscard]] std::optional<bool> read_bool(std::string_view text);
// An optional "+" and digits within 32 (or 16) bits, nothing else.
[[nodiscard]] std::optional<std::uint32_t> read_u32(std::string_view text);
[[nodiscard]] std::optional<std::uint16_t> read_u16(std::string_view text);
// Pieces between separators, trimmed, empty ones dropped.
[[nodiscard]] std::vector<std::string> split_list(std::optional<std::string_view> text, char separator);
[[nodiscard]] std::string trim(std::string_view text);

// An empty object changes nothing; an object into an existing object section
// puts its members (not deeper); anything else replaces the section.
void merge_section(ImportContext& context, std::string_view name, nlohmann::json value);

} // namespace ruzad_ived::profile_import
