#pragma once

// The auto-heal status slot: the status the doctor driver last published,
// read by the status command and the inventory kits hook. The engine's
// doctor record has no typed slot for it yet, so the status lives in the
// record's message list as its one JSON form, under the lock named by the
// status type.
//
// Thread: any; the lock is held only to copy.

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/records.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

// An empty list with the fuse clear until the first publication.
[[nodiscard]] ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus read_auto_heal_status(
    engine::records::DoctorRecord& record);

void store_auto_heal_status(
    engine::records::DoctorRecord& record,
    const ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus& status);

// The JSON form back; entries that do not read are left out.
[[nodiscard]] ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus auto_heal_status_of(const nlohmann::json& value);

} // namespace rozuz_ovezoz::plugins::doctor
