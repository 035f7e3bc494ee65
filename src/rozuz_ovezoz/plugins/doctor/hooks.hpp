#pragma once

// The doctor's two inventory page hooks. Leaving an inventory page (for
// anything but a fight) lets every kind paused for want of kits be tried
// once more; an inventory page that offers a usable kit for a paused kind
// ends that kind's pause at once.
//
// Thread: the proxy's page path; each holds the status lock only to copy it.

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/doctor/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

// The shortest page the kits hook reads, and what it must hold.
inline constexpr std::size_t KITS_PAGE_MIN = 12;
inline constexpr std::string_view KITS_MARKER = "doctorform('";
// The most names one scope list gives the plan.
inline constexpr std::size_t SCOPE_LIST_LIMIT = 1000;

// The kits tab's category of a trauma kind: light 0, medium 1, hard 2, battle 4.
[[nodiscard]] std::uint8_t kit_category(ruzad_ived::plugins::doctor::auto_heal::TraumaKind kind);

// The kinds of `paused` for which the page (raw windows-1251 bytes) offers a
// kit, crafted bags left out when `skip_crafted` is set.
[[nodiscard]] std::set<ruzad_ived::plugins::doctor::auto_heal::TraumaKind> kinds_with_kits(
    std::string_view body,
    std::span<const ruzad_ived::plugins::doctor::auto_heal::TraumaKind> paused,
    bool skip_crafted);

// Sends "InventoryLeft" unless `next` is a battle page.
void doctor_on_inventory_left(
    const ruzad_ived::page::PageKind& next,
    const events::event_sender::EventSender<nlohmann::json>& doctor);

// Sends "MedkitsPage" with the paused kinds the page has kits for; reads
// nothing while nothing is paused. `skip_crafted_bags` is asked only then.
void doctor_on_inventory_page(
    std::string_view body,
    plugins::doctor::DoctorShared& shared,
    const std::function<bool()>& skip_crafted_bags);

// An answer page of «Аптечки» (raw bytes), from the proxy's inventory hook
// or from a heal posted past the proxy: the inventory page hook with the
// character's "doctor"/"skipCraftedBags" (false when unset or unreadable).
void observe_medkits_page(
    std::string_view body,
    plugins::doctor::DoctorShared& shared,
    const std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings>& player);

// Hands the doctor a userlist the chat driver read at `at_ms`; a closed
// channel is logged under the chat's target, the chat being the sender.
void doctor_on_roster(
    const ruzad_ived::plugins::chat::userlist::UserList& list,
    std::uint64_t at_ms,
    const events::event_sender::EventSender<nlohmann::json>& doctor);

} // namespace rozuz_ovezoz::plugins::doctor
