/*
 * Watches inventory and userlist traffic and turns it into JSON messages on the doctor driver's
 * channel. Leaving an inventory page sends a bare string, while a page with usable kits sends an
 * object listing the kinds it can serve. The page path copies the published auto-heal status
 * first, since without a paused kind there is nothing to report. These functions never change the
 * status themselves; the driver receives the messages and decides.
 */
#include "rozuz_ovezoz/plugins/doctor/hooks.hpp"

#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/doctor/driver.hpp"
#include "rozuz_ovezoz/plugins/doctor/status.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/doctor/doctor.hpp"
#include "ruzad_ived/plugins/doctor/page/doctor.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

namespace ah = ruzad_ived::plugins::doctor::auto_heal;

std::uint8_t kit_category(ah::TraumaKind kind)
{
    switch (kind)
    {
        case ah::TraumaKind::Light:
            return 0;
        case ah::TraumaKind::Medium:
            return 1;
        case ah::TraumaKind::Hard:
            return 2;
        case ah::TraumaKind::Battle:
            return 4;
    }
    // Reached only by a value outside the four enumerators, which then counts as category 0, the
    // same as Light.
    return 0;
}

std::set<ah::TraumaKind> kinds_with_kits(
    std::string_view body,
    std::span<const ah::TraumaKind> paused,
    bool skip_crafted)
{
    std::set<ah::TraumaKind> found;
    // The marker is plain ASCII, which windows-1251 keeps byte for byte, so the raw body can be
    // searched before the cost of decoding. The marker is 12 characters long, so a body under
    // KITS_PAGE_MIN could not hold it.
    if (paused.empty() || body.size() < KITS_PAGE_MIN || body.find(KITS_MARKER) == std::string_view::npos)
    {
        return found;
    }
    const std::string page = ruzad_ived::page::text::decode_cp1251(body);
    const auto kits = ruzad_ived::plugins::doctor::parse_doctor_page(page);
    for (const ah::TraumaKind kind : paused)
    {
        if (ruzad_ived::plugins::doctor::page::doctor::choose_doctor_kit(kits, kit_category(kind), skip_crafted) !=
            nullptr)
        {
            // A set, so a kind listed twice in `paused` is reported once.
            found.insert(kind);
        }
    }
    return found;
}

void doctor_on_inventory_left(
    const ruzad_ived::page::PageKind& next,
    const rozuz_ovezoz::events::event_sender::EventSender<nlohmann::json>& doctor)
{
    if (next.variant == ruzad_ived::page::PageKind::Variant::Battle)
    {
        return;
    }
    rozuz_ovezoz::events::event_sender::send_event(doctor, "inventory left", nlohmann::json("InventoryLeft"));
}

void doctor_on_inventory_page(
    std::string_view body,
    plugins::doctor::DoctorShared& shared,
    const std::function<bool()>& skip_crafted_bags)
{
    std::vector<ah::TraumaKind> paused;
    for (const ah::PausedKind& entry : read_auto_heal_status(shared).paused)
    {
        paused.push_back(entry.trauma);
    }
    // The same test stands in kinds_with_kits, but the arguments of that call are evaluated first,
    // so without this line skip_crafted_bags() would read the setting on every inventory page.
    if (paused.empty() || body.size() < KITS_PAGE_MIN || body.find(KITS_MARKER) == std::string_view::npos)
    {
        return;
    }
    const auto kinds = kinds_with_kits(body, paused, skip_crafted_bags());
    if (kinds.empty())
    {
        return;
    }
    nlohmann::json keys = nlohmann::json::array();
    for (const ah::TraumaKind kind : kinds)
    {
        keys.push_back(ah::trauma_key(kind));
    }
    rozuz_ovezoz::events::event_sender::send_event(
        shared.events.sender,
        "medkits page",
        nlohmann::json{{"MedkitsPage", std::move(keys)}});
}

void observe_medkits_page(
    std::string_view body,
    plugins::doctor::DoctorShared& shared,
    const std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings>& player)
{
    // Capturing `player` by reference is enough because doctor_on_inventory_page calls the
    // function before it returns and does not keep it.
    doctor_on_inventory_page(body, shared, [&player]() {
        const auto value =
            player ? rozuz_ovezoz::settings::read_player_setting(*player, "doctor", "skipCraftedBags") : std::nullopt;
        // The type is checked before get<bool>(), which throws on a JSON value of another type.
        return value && value->is_boolean() && value->get<bool>();
    });
}

void doctor_on_roster(
    const ruzad_ived::plugins::chat::userlist::UserList& list,
    std::uint64_t at_ms,
    const events::event_sender::EventSender<nlohmann::json>& doctor)
{
    // A failed send is logged and dropped, so the caller handing over the roster is not
    // interrupted.
    if (auto sent = events::event_sender::try_send_event(doctor, roster_message(list, at_ms)); !sent)
    {
        common::log::warn(
            "rozuz_ovezoz::plugins::chat",
            "chat: feeding doctor auto-heal roster failed: {}",
            sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::doctor
