#pragma once

// The clan treasury recording: while the user records a set of items to take
// out of the treasury, each item taken is added once.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::clan_treasury
{

struct RecordedItem
{
    std::uint64_t uid = 0;
    std::string name;
    std::optional<std::string> suffix;

    friend bool operator==(const RecordedItem&, const RecordedItem&) = default;
};

// The stored set a recording extends.
struct AppendTarget
{
    std::string id;
    std::vector<RecordedItem> items;

    friend bool operator==(const AppendTarget&, const AppendTarget&) = default;
};

struct TreasuryRecording
{
    bool armed = false;
    std::string name;
    // Each uid at most once, in the order taken.
    std::vector<RecordedItem> items;
    std::optional<AppendTarget> target;

    friend bool operator==(const TreasuryRecording&, const TreasuryRecording&) = default;
};

// An item list as the front end sends it: an array whose elements are
// {"uid", "name", ["suffix"]} objects or [uid, name, (suffix)] arrays. A
// null suffix is none. The first bad element ends the reading with its text.
[[nodiscard]] std::expected<std::vector<RecordedItem>, std::string> read_recorded_items(const nlohmann::json& value);

// The set a recording extends: {"id", "items"} or [id, items].
[[nodiscard]] std::expected<AppendTarget, std::string> read_append_target(const nlohmann::json& value);

// {"uid", "name", ["suffix"]}; an absent suffix is left out.
[[nodiscard]] nlohmann::ordered_json recorded_item_json(const RecordedItem& item);

} // namespace ruzad_ived::plugins::clan_treasury
