#include "rozuz_ovezoz/plugins/doctor/status.hpp"

#include <string>

namespace rozuz_ovezoz::plugins::doctor
{

namespace ah = ruzad_ived::plugins::doctor::auto_heal;

ah::AutoHealStatus auto_heal_status_of(const nlohmann::json& value)
{
    ah::AutoHealStatus status;
    if (!value.is_object())
    {
        return status;
    }
    if (const auto fuse = value.find("fuseTripped"); fuse != value.end() && fuse->is_boolean())
    {
        status.fuse_tripped = fuse->get<bool>();
    }
    const auto paused = value.find("paused");
    if (paused == value.end() || !paused->is_array())
    {
        return status;
    }
    for (const auto& entry : *paused)
    {
        if (!entry.is_object())
        {
            continue;
        }
        const auto trauma = entry.find("trauma");
        const auto reason = entry.find("reason");
        if (trauma == entry.end() || !trauma->is_string() || reason == entry.end() || !reason->is_string())
        {
            continue;
        }
        if (const auto kind = ah::trauma_of_key(trauma->get_ref<const std::string&>()))
        {
            status.paused.push_back({.trauma = *kind, .reason = reason->get<std::string>()});
        }
    }
    return status;
}

ah::AutoHealStatus read_auto_heal_status(engine::records::DoctorRecord& record)
{
    nlohmann::json stored;
    {
        const auto slot = util::lock_named(record.list, ah::STATUS_SLOT);
        if (slot->empty())
        {
            return {};
        }
        stored = slot->front();
    }
    return auto_heal_status_of(stored);
}

void store_auto_heal_status(engine::records::DoctorRecord& record, const ah::AutoHealStatus& status)
{
    nlohmann::json value(ah::auto_heal_status_json(status));
    auto slot = util::lock_named(record.list, ah::STATUS_SLOT);
    slot->assign(1, std::move(value));
}

} // namespace rozuz_ovezoz::plugins::doctor
