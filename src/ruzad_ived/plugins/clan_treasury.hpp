#pragma once

// The clan treasury recording: while the user records a set of items to take
// out of the treasury, each item taken is added once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

} // namespace ruzad_ived::plugins::clan_treasury
