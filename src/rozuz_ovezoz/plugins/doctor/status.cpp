/*
 * Copies the auto-heal status out under a read lock and in under a write lock, each released at
 * the end of its own statement.
 */
#include "rozuz_ovezoz/plugins/doctor/status.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

namespace ah = ruzad_ived::plugins::doctor::auto_heal;

ah::AutoHealStatus read_auto_heal_status(plugins::doctor::DoctorShared& record)
{
    return *locks::read_named(record.status, ah::STATUS_SLOT);
}

void store_auto_heal_status(plugins::doctor::DoctorShared& record, const ah::AutoHealStatus& status)
{
    *locks::write_named(record.status, ah::STATUS_SLOT) = status;
}

} // namespace rozuz_ovezoz::plugins::doctor
