#pragma once

// Town interior pages (their building and passage links), the request that
// enters a building, location codes in town page texts, and the city's
// plain-text buildings list. All pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ruzad_ived::page::city
{

// Raw query texts: no percent or entity decoding, no trimming.
struct CityLinks
{
    // go -> vcode for every link whose go is not "build".
    std::unordered_map<std::string, std::string> go_links;
    // pl -> vcode for every "go=build" link.
    std::unordered_map<std::string, std::string> build_links;

    friend bool operator==(const CityLinks&, const CityLinks&) = default;
};

struct BuildingTarget
{
    // A building number, looked up in `build_links`.
    struct Build
    {
        std::string number;
        friend bool operator==(const Build&, const Build&) = default;
    };

    // The go code of a passage or a building, looked up in `go_links`.
    struct Code
    {
        std::string code;
        friend bool operator==(const Code&, const Code&) = default;
    };

    std::variant<Build, Code> target;

    friend bool operator==(const BuildingTarget&, const BuildingTarget&) = default;
};

struct RepairNeed
{
    std::uint32_t id = 0;
    // Finite, not negative.
    double required = 0;
    double delivered = 0;

    friend bool operator==(const RepairNeed&, const RepairNeed&) = default;
};

struct CityBuilding
{
    // ASCII letters, digits and '_'; never empty.
    std::string code;
    // Trimmed, never empty; may hold commas.
    std::string name;
    std::vector<RepairNeed> repair;

    friend bool operator==(const CityBuilding&, const CityBuilding&) = default;
};

// The lines of a decoded buildings list, split at line feeds; a carriage
// return before a line feed is no part of the line. Views into the text,
// which must outlive the cursor.
class CityLines
{
public:
    explicit CityLines(std::string_view text) noexcept
        : rest_(text)
    {}

    [[nodiscard]] std::optional<std::string_view> next_line() noexcept;

private:
    std::optional<std::string_view> rest_;
};

// The first link of each go (or pl) wins. Never fails.
[[nodiscard]] CityLinks parse_city_links(std::string_view page);

// The relative request that follows the target's link.
[[nodiscard]] std::optional<std::string> building_entry_url(const BuildingTarget& target, const CityLinks& links);

// `prefix` and the run of digits right after it, when the text begins so.
[[nodiscard]] std::optional<std::string> prefixed_digits(std::string_view text, std::string_view prefix);

// The run of ASCII digits at the start of the text.
[[nodiscard]] std::string_view leading_digits(std::string_view text) noexcept;

// The next line that holds a building; nothing when the lines run out.
[[nodiscard]] std::optional<CityBuilding> next_city_building(CityLines& lines);

} // namespace ruzad_ived::page::city
