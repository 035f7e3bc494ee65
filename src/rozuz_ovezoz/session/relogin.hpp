#pragma once

// What the recoveries of a lost session share: one in-flight flag, so only one
// recovery runs at a time in the process, and the policy that counts recent
// incidents, so a storm of lost sessions never becomes a storm of logins.
//
// Thread: any. One record per engine, held in the engine context.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::session::relogin
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::relogin";
inline constexpr std::string_view POLICY_SLOT = "relogin.policy";

struct ReloginPolicy
{
    std::vector<std::uint64_t> incidents; // Unix seconds, oldest first
    bool storm_reported = false;

    bool operator==(const ReloginPolicy&) const = default;
};

struct ReloginControl
{
    locks::Mutex<ReloginPolicy> policy;
    std::atomic<bool> in_flight{false};
};

[[nodiscard]] locks::MutexGuard<ReloginPolicy> lock_relogin_policy(ReloginControl& control);

// After a successful command login: no incidents, no storm reported.
void reset_relogin_policy(ReloginControl& control);

// The in-flight flag while a recovery runs; cleared when dropped, so a
// cancelled recovery never leaves it set.
class RecoveryInFlight
{
public:
    RecoveryInFlight(RecoveryInFlight&& other) noexcept;
    RecoveryInFlight(const RecoveryInFlight&) = delete;
    RecoveryInFlight& operator=(const RecoveryInFlight&) = delete;
    RecoveryInFlight& operator=(RecoveryInFlight&&) = delete;
    ~RecoveryInFlight();

private:
    friend std::optional<RecoveryInFlight> begin_recovery(ReloginControl& control);

    explicit RecoveryInFlight(ReloginControl& control)
        : control_(&control)
    {}

    ReloginControl* control_;
};

// Sets the flag; none when another recovery already holds it (left as it is).
[[nodiscard]] std::optional<RecoveryInFlight> begin_recovery(ReloginControl& control);

} // namespace rozuz_ovezoz::session::relogin
