#include "rozuz_ovezoz/session/relogin.hpp"

#include <utility>

namespace rozuz_ovezoz::session::relogin
{

locks::MutexGuard<ReloginPolicy> lock_relogin_policy(ReloginControl& control)
{
    return locks::lock_named(control.policy, POLICY_SLOT);
}

void reset_relogin_policy(ReloginControl& control)
{
    auto policy = lock_relogin_policy(control);
    policy->incidents.clear();
    policy->storm_reported = false;
}

RecoveryInFlight::RecoveryInFlight(RecoveryInFlight&& other) noexcept
    : control_(std::exchange(other.control_, nullptr))
{}

RecoveryInFlight::~RecoveryInFlight()
{
    if (control_ != nullptr)
    {
        control_->in_flight.store(false);
    }
}

std::optional<RecoveryInFlight> begin_recovery(ReloginControl& control)
{
    if (control.in_flight.exchange(true))
    {
        return std::nullopt;
    }
    return RecoveryInFlight(control);
}

} // namespace rozuz_ovezoz::session::relogin
