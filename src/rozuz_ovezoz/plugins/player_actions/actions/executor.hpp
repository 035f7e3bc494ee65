#pragma once

// Actions on another player: a row of the player-actions catalog used on
// them through the inventory, the attack from the world map and its gate,
// and the doctor's treatment with a kit from the «Аптечки» tab.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/records/doctor_station.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::movement
{
struct MovementRecord;
}

namespace rozuz_ovezoz::plugins::player_actions::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::player";
inline constexpr std::string_view PLAYER_ACTION_BUSY_EVENT = "player-action:busy";
inline constexpr std::string_view NOT_IN_BUILD_TEXT = "функция недоступна в этой сборке";
inline constexpr std::string_view ATTACK_UNAVAILABLE_TEXT = "нападение сейчас недоступно";
inline constexpr std::string_view STALE_HEAL_TEXT = "Страница игры обновилась во время лечения — повторите";

inline constexpr std::string_view TURBO_OPEN_TITLE = "Открываем аптечки…";

// What the actions on players touch beyond an inventory excursion (whose
// ports also keep a main page for the frame's replay): the character's
// settings, the kept «Аптечки» page, the last map page, the own nick, and
// the calls into the free-to-act check and the local proxy.
struct PlayerPorts
{
    action_queue::executors::session::SessionPorts session;
    // Holds the last map page, whose attack button an attack takes.
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    // The "inventory"/"keepLastCharge" list and "doctor"/"skipCraftedBags".
    std::shared_ptr<settings::PlayerSettings> player;
    // The «Аптечки» page kept between heals.
    std::shared_ptr<doctor_station::StationSlot> station;
    // The own nick from the session's "RuduvEder" cookie; none logged out.
    std::function<std::optional<std::string>()> own_nick;
    // The free-to-act verdict; `skip_movement` lets a running move pass.
    std::function<proxy::readiness::FreeToAct(bool skip_movement, std::string_view label)> free_to_act;
    // A fresh main page for the frame, naming `source`.
    std::function<void(std::string_view source)> fetch_main_page;
    // A request through the local proxy (a POST with a form), read
    // leniently, so that the frame shows its answer too.
    std::function<
        proxy::self_fetch::FetchOutcome(std::string path, std::optional<std::string> form, std::string_view source)>
        fetch_via_proxy;
    // Hands a heal's answer (the «Аптечки» tab, raw bytes) to the doctor
    // feature: the post goes past the proxy, whose inventory hook never sees it.
    std::function<void(std::string_view body)> observe_medkits_page;
};

// The free-to-act check of the actions on players and the inventory opener.
[[nodiscard]] proxy::readiness::FreeToAct classify_free_to_act(
    bool skip_movement,
    std::string_view label,
    const PlayerPorts& ports);

// Replaces what `station` holds.
void remember_doctor_station(
    doctor_station::StationSlot& station,
    std::string page,
    std::uint64_t epoch,
    std::uint64_t stamp);

// A failed form post in Russian: "сетевая ошибка: …", "чтение ответа: …",
// "сервер вернул HTTP …".
[[nodiscard]] std::string post_failure_text(const action_queue::util::PostFailure& failure);

// The form body posted to "main.php"; failures worded in Russian:
// "сетевая ошибка: …", "чтение ответа: …", "сервер вернул HTTP …".
[[nodiscard]] std::expected<std::string, std::string> post_main_php(
    const action_queue::util::GamePorts& game,
    std::string_view body,
    std::string_view label);

[[nodiscard]] kinds::PlayerActionOutcome run_player_action(const PlayerPorts& ports, const kinds::PlayerAction& action);

struct GateAvailable
{
    std::string code;
};

struct GateBlocked
{
    std::string reason;
};

struct GateUnavailable
{
    std::string reason;
};

using MapAttackGate = std::variant<GateAvailable, GateBlocked, GateUnavailable>;

// Free to act, the frame on the map, and the map's fight button with its code.
[[nodiscard]] MapAttackGate check_map_attack_available(const PlayerPorts& ports);

// The gate, then one form post through the local proxy, judged by the page
// kind of the answer. The nick is checked and encoded here.
[[nodiscard]] kinds::MapAttackOutcome map_attack(const PlayerPorts& ports, std::string_view nick);

// The kit code of a grade: 0, 1, 2, and 4 for a battle trauma.
[[nodiscard]] std::uint8_t kit_code(ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade grade);

[[nodiscard]] kinds::HealOutcome run_doctor_heal(const PlayerPorts& ports, const kinds::DoctorHeal& action);

// A heal with a kit of the «Аптечки» tab. The tab's page is kept in
// `station` between heals; while the game has not moved on since it
// was read, the next heal needs no request to open it.
[[nodiscard]] kinds::TurboHealReply run_doctor_turbo(const PlayerPorts& ports, const kinds::DoctorTurbo& action);

} // namespace rozuz_ovezoz::plugins::player_actions::executor
