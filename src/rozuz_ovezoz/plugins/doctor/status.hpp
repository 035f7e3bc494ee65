#pragma once

// The auto-heal status slot: the status the doctor driver last published,
// read by the status command and the inventory kits hook.
//
// Thread: any; the lock is held only to copy.

#include "rozuz_ovezoz/plugins/doctor/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

// An empty list with the fuse clear until the first publication.
[[nodiscard]] ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus read_auto_heal_status(
    plugins::doctor::DoctorShared& record);

void store_auto_heal_status(
    plugins::doctor::DoctorShared& record,
    const ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus& status);

} // namespace rozuz_ovezoz::plugins::doctor
