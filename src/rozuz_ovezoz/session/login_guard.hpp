#pragma once

// Spacing of login attempts, per character and per egress, shared by every
// copy of the client on the machine: one small record file per attempt in
// "login-attempts", named "{at}-{pid}-{seq}.json", written whole through a
// temporary file; an exclusive "{stem}.claim" reserves a name while its record
// is written. Files whose name is 60 s old or older are pruned by any scan.
// An attempt stamped in the future (the clock was set back) counts as made
// now, so no wait exceeds the window.
//
// Thread: any; every call reads the folder afresh (short blocking file work).

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/page/login_throttle.hpp"
#include "ruzad_ived/settings/proxy.hpp"

namespace rozuz_ovezoz::session::login_guard
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login_guard";
inline constexpr std::string_view FOLDER = "login-attempts";
inline constexpr std::string_view LEGACY_FILE = "login_attempts.json";
inline constexpr int CLAIM_TRIES = 16;

using ruzad_ived::page::LoginAttempt;
using ruzad_ived::page::ThrottleDimension;
using ruzad_ived::page::ThrottleWait;
using LoginGuard = rozuz_ovezoz::records::services::LoginAttemptStore;

struct LoginRateKey
{
    std::string character;
    std::string egress;

    bool operator==(const LoginRateKey&) const = default;
};

// "scheme://host:port" of an enabled proxy; none for none or a disabled one.
[[nodiscard]] std::optional<std::string> egress_label(
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& proxy);
// "direct" in place of a missing label.
[[nodiscard]] LoginRateKey login_rate_key(std::string_view character, const std::optional<std::string>& egress);

// Removes the legacy single file and names the folder (not created here).
[[nodiscard]] LoginGuard open_login_guard(
    const std::filesystem::path& data,
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health);

// {"at":N,"character":"...","egress":"..."}
[[nodiscard]] std::string serialize_attempt(const LoginAttempt& attempt);
[[nodiscard]] std::expected<LoginAttempt, std::string> parse_attempt(std::string_view text);

// The records younger than 60 s (future ones taken as now), pruning older files.
[[nodiscard]] std::vector<LoginAttempt> load_recent_attempts(const LoginGuard& guard, std::uint64_t now);

// Unix seconds now, 0 before 1970.
[[nodiscard]] std::uint64_t unix_seconds_now();

// What the guard reads and writes: the attempts of the last window (future
// ones taken as now), the record of a new attempt, and the clock.
struct GuardPorts
{
    std::function<std::vector<LoginAttempt>(std::uint64_t now)> recent;
    // The error text of a failed write.
    std::function<std::expected<void, std::string>(const LoginAttempt& attempt)> record;
    // Unix seconds.
    std::function<std::uint64_t()> now;
};

// The ports over the guard's folder and the system clock; they hold the
// guard by reference.
[[nodiscard]] GuardPorts folder_ports(const LoginGuard& guard);

[[nodiscard]] std::optional<ThrottleWait> check_login_throttle(const GuardPorts& ports, const LoginRateKey& key);
[[nodiscard]] std::optional<ThrottleWait> check_login_throttle(const LoginGuard& guard, const LoginRateKey& key);
[[nodiscard]] std::optional<ThrottleWait> login_wait(
    const std::vector<LoginAttempt>& attempts,
    std::uint64_t now,
    const LoginRateKey& key);

// Records an attempt now; the error text of a failed write.
[[nodiscard]] std::expected<void, std::string> claim_login_attempt(const GuardPorts& ports, const LoginRateKey& key);
[[nodiscard]] std::expected<void, std::string> claim_login_attempt(const LoginGuard& guard, const LoginRateKey& key);
// The same at a given time (tests).
[[nodiscard]] std::expected<void, std::string> claim_login_attempt_at(
    const LoginGuard& guard,
    const LoginRateKey& key,
    std::uint64_t now);
// Writes one attempt's record file, named by its time.
[[nodiscard]] std::expected<void, std::string> write_attempt(const LoginGuard& guard, const LoginAttempt& attempt);

// The answer of `get_login_throttle`: {"retry_after_secs":N[,"dimension":D]}.
[[nodiscard]] nlohmann::ordered_json login_throttle_answer(
    const GuardPorts& ports,
    const std::optional<std::string>& character,
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& session_proxy);
[[nodiscard]] nlohmann::ordered_json login_throttle_answer(
    const LoginGuard& guard,
    const std::optional<std::string>& character,
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& session_proxy);

} // namespace rozuz_ovezoz::session::login_guard
