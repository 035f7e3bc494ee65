#pragma once

// The gathering record in the engine context: the gathering files once loaded
// and the active character's session file.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace rozuz_ovezoz::plugins::gathering
{

// What the gathering files hold once loaded (memory, timers, regrown marks, log).
struct GatheringData
{
    rozuz_ovezoz::records::services::DriverMessage memory = nlohmann::json::object();
    rozuz_ovezoz::records::services::DriverMessage timers = nlohmann::json::object();
    rozuz_ovezoz::records::services::DriverMessage regrown = nlohmann::json::object();
    rozuz_ovezoz::records::services::DriverMessage log = nlohmann::json::array();
};

inline constexpr std::string_view GATHERING_STATE_SLOT = "GatheringDataState";
inline constexpr std::string_view GATHERING_SESSION_PATH_SLOT = "GatheringDataState.session_path";

struct GatheringRecord
{
    // `sessions` is the folder of the per-character session files; it is
    // neither created nor read here.
    explicit GatheringRecord(GatheringData data, std::filesystem::path sessions = {})
        : folder(std::move(sessions))
        , state(std::move(data))
    {}

    const std::filesystem::path folder;
    locks::Mutex<GatheringData> state;
    // The active character's session file; none while no character is active.
    locks::Mutex<std::optional<std::filesystem::path>> session_path;
};

} // namespace rozuz_ovezoz::plugins::gathering
