#pragma once

// The shared records of the engine context that belong to its services, each
// with the content construction gives it (its channels, names and initial
// values), and the names every record shares. A feature's record lies with
// its feature (`plugins/<feature>/record.hpp`, `sequences/record.hpp`), which
// the context includes.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sync.hpp"
#include "runtime/watch.hpp"
#include "ruzad_ived/page/captcha.hpp"

namespace rozuz_ovezoz::records::services
{

using tasks::channels::DriverChannel;

// The message of a driver that reads its channel as JSON, each driver parsing
// its own shapes.
using DriverMessage = nlohmann::json;
// A configuration pushed through a gate.
using tasks::config_gates::DriverConfig;
// Bliss messages are one-byte kinds (2 too tired, 3 inventory opened).
using BlissMessage = std::uint8_t;

// The Telegram and global chat clients: a connection is made within 10 s. A
// reply may take longer, but a server that accepts and then stays silent
// frees the sender after 60 s (the chat's requests carry limits of their own).
inline constexpr std::chrono::seconds SENDER_CONNECT_TIMEOUT{10};
inline constexpr std::chrono::seconds SENDER_REQUEST_BOUND{60};

// The login attempt store of the login guard: its folder; opened on use.
struct LoginAttemptStore
{
    std::filesystem::path folder; // D/"login-attempts"
    std::shared_ptr<storage_health::StorageHealth> health;
};

// One notice for the Telegram driver to send.
struct TelegramNotice
{
    std::string title;
    std::string body;
};

// Answered once every notice queued before it is done.
struct TelegramFlush
{
    rt::OneshotSender<std::monostate> reply;
};

using TelegramMessage = std::variant<TelegramNotice, TelegramFlush>;

// Telegram notices leave through here. No client means every send fails.
struct TelegramSender
{
    DriverChannel<TelegramMessage> channel{"telegram message"};
    std::shared_ptr<http::Client> client;
    // The Bot API's base address; fixed at construction.
    std::string api_base;
};

inline constexpr std::string_view CUE_THROTTLE_SLOT = "notifications.cue_throttle";

// When each of the seven cues last played (local Unix ms), in cue order.
struct NotificationsRecord
{
    // The application data folder, which holds "custom-sounds".
    std::filesystem::path data;
    locks::Mutex<std::array<std::optional<std::uint64_t>, 7>> cue_throttle;
};

inline constexpr std::string_view ACTIVE_MODIFIERS_SLOT = "active_modifiers.state";

// One modifier switched on or off.
struct ModifierChange
{
    enum class Edge : std::uint8_t
    {
        On,
        Off,
    };

    Edge edge = Edge::On;
    ruzad_ived::page::Modifier modifier = ruzad_ived::page::Modifier::Captcha;

    friend bool operator==(const ModifierChange&, const ModifierChange&) = default;
};

// The modifiers the game demands now (a captcha), empty at start, and the
// senders of everyone told of their changes.
struct ActiveModifiers
{
    locks::Mutex<ruzad_ived::page::Modifiers> state;
    locks::Mutex<std::vector<rt::Sender<ModifierChange>>> subscribers;
};

[[nodiscard]] inline bool is_captcha_active(ActiveModifiers& modifiers)
{
    const ruzad_ived::page::Modifiers now = *locks::lock_named(modifiers.state, ACTIVE_MODIFIERS_SLOT);
    return now.contains(ruzad_ived::page::Modifier::Captcha);
}

} // namespace rozuz_ovezoz::records::services
