#pragma once

// The doctor's record in the engine context.
// Kept in the engine's records namespace, with the other records the context
// holds.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::engine::records
{

inline constexpr std::string_view DOCTOR_STATION_SLOT = "doctor.station";

// The kits tab as the turbo heal last read it, with the frame epoch and the
// engine page stamp of that moment, so that a later heal can tell whether
// the game moved on since.
struct DoctorStation
{
    std::string page;
    std::uint64_t epoch = 0;
    std::uint64_t stamp = 0;
    friend bool operator==(const DoctorStation&, const DoctorStation&) = default;
};

// The doctor's record: the driver's channel (JSON messages, see
// plugins/doctor/driver.hpp), the auto-heal status the driver publishes,
// the kits tab of the turbo heals and the pace between heals.
struct DoctorShared
{
    tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage> events{"doctor event"};
    // Written by the driver only.
    util::RwLock<ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus> status;
    util::Mutex<std::optional<DoctorStation>> station;
    // Milliseconds between heals: a fixed value when set, else drawn from
    // 300 to 500 each time.
    util::Mutex<std::optional<std::uint32_t>> fixed_pace_ms;
};

} // namespace rozuz_ovezoz::engine::records
