#pragma once

// The doctor's record in the engine context.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/player_actions/records/doctor_station.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

// The doctor's record: the driver's channel (JSON messages, see
// plugins/doctor/driver.hpp), the auto-heal status the driver publishes,
// the kits tab of the turbo heals and the pace between heals.
struct DoctorShared
{
    tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage> events{"doctor event"};
    // Written by the driver only.
    locks::RwLock<ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus> status;
    plugins::player_actions::doctor_station::StationSlot station;
    // Milliseconds between heals: a fixed value when set, else drawn from
    // 300 to 500 each time.
    locks::Mutex<std::optional<std::uint32_t>> fixed_pace_ms;
};

} // namespace rozuz_ovezoz::plugins::doctor
