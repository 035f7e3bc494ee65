#pragma once

// The kits tab the doctor's turbo heal keeps between heals. The doctor's
// record holds the slot; the heal reads and refills it.
//
// Thread: any; the slot sits behind its named lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::plugins::player_actions::doctor_station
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

using StationSlot = locks::Mutex<std::optional<DoctorStation>>;

} // namespace rozuz_ovezoz::plugins::player_actions::doctor_station
