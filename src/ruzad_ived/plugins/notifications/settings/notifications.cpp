/*
 * Reads the JSON sections "notifications" and "telegram" into typed settings and decides which
 * sound cue a notice plays. The on/off members are driven by constant tables that pair a JSON key
 * with a pointer to a struct member; the accepted field names are derived from the same tables, so
 * key and member stay together. A parser opens a record with its field names, reads the members
 * over their defaults and passes the result through finish. The Telegram parser reuses the
 * notifications parser for its "events" member. The queries at the end work on settings that are
 * already parsed and change nothing.
 */
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::notifications::settings::notifications
{

namespace rr = common::record_reader;

namespace
{

// The pointer to member lets one loop fill any settings struct; it names a member of T, not of a
// particular object, so the tables can be compile-time constants.
template <class T>
struct Switch
{
    std::string_view key;
    bool T::*member;
};

// Builds the field list for Record::open from a switch table, with non-switch names appended. The
// 27 notice switches and two extra names give 29 entries, with "cues" at index 27 and "customCues"
// at 28. Because a record may also be an array in declaration order, the rows must follow the
// member order of their struct.
template <class T, std::size_t N, std::size_t More = 0>
constexpr std::array<std::string_view, N + More> keys_of(
    const std::array<Switch<T>, N>& switches,
    const std::array<std::string_view, More>& more = {})
{
    std::array<std::string_view, N + More> keys{};
    for (std::size_t i = 0; i < N; ++i)
    {
        keys[i] = switches[i].key;
    }
    for (std::size_t i = 0; i < More; ++i)
    {
        keys[N + i] = more[i];
    }
    return keys;
}

// Each switch keeps the value `out` already holds, its default, when missing.
template <class T, std::size_t N>
void read_switches(rr::Record& record, T& out, const std::array<Switch<T>, N>& switches)
{
    for (const auto& one : switches)
    {
        // The member's present value is passed as the fallback, so one loop serves structs that
        // default to true and those that default to false.
        out.*(one.member) = record.or_default(one.key, rr::read_bool, out.*(one.member));
    }
}

using N = NotificationsSettings;
// "popups" and "sound" must stay the last two rows, because kind_switch leaves out the tail by
// position. Keep the size equal to the row count: too large a size still compiles and leaves an
// empty key with a null member pointer, which read_switches would then use.
constexpr std::array<Switch<N>, 27> NOTICE_SWITCHES = {{
    {"captcha", &N::captcha},
    {"battleStop", &N::battle_stop},
    {"battleBoss", &N::battle_boss},
    {"movementDone", &N::movement_done},
    {"movementDig", &N::movement_dig},
    {"movementError", &N::movement_error},
    {"movementSchedule", &N::movement_schedule},
    {"gatheringTimerReady", &N::gathering_timer_ready},
    {"gatheringCooldownPassed", &N::gathering_cooldown_passed},
    {"gatheringTrash", &N::gathering_trash},
    {"gatheringReset", &N::gathering_reset},
    {"overweight", &N::overweight},
    {"automationStopped", &N::automation_stopped},
    {"craft", &N::craft},
    {"recurring", &N::recurring},
    {"restoreElixir", &N::restore_elixir},
    {"healElixir", &N::heal_elixir},
    {"bliss", &N::bliss},
    {"trauma", &N::trauma},
    {"timers", &N::timers},
    {"dnvMarket", &N::dnv_market},
    {"castleTimer", &N::castle_timer},
    {"reminders", &N::reminders},
    {"cityHallTeleport", &N::city_hall_teleport},
    {"chatPersonal", &N::chat_personal},
    {"popups", &N::popups},
    {"sound", &N::sound},
}};
constexpr auto NOTICE_FIELDS = keys_of(NOTICE_SWITCHES, std::array<std::string_view, 2>{"cues", "customCues"});

// CueToggles::enabled indexes this table by the numeric value of SoundCue, so the rows must keep
// the enum's order: PlantReady is 5 and must find "plantReady" at index 5.
constexpr std::array<Switch<CueToggles>, 7> CUE_SWITCHES = {{
    {"private", &CueToggles::private_},
    {"error", &CueToggles::error},
    {"captcha", &CueToggles::captcha},
    {"boss", &CueToggles::boss},
    {"dig", &CueToggles::dig},
    {"plantReady", &CueToggles::plant_ready},
    {"trash", &CueToggles::trash},
}};
constexpr auto CUE_FIELDS = keys_of(CUE_SWITCHES);

using C = ChatForwardSettings;
constexpr std::array<Switch<C>, 13> CHAT_SWITCHES = {{
    {"achievement", &C::achievement},
    {"exchange", &C::exchange},
    {"dnvMarket", &C::dnv_market},
    {"boss", &C::boss},
    {"townHall", &C::town_hall},
    {"labyrinth", &C::labyrinth},
    {"market", &C::market},
    {"auction", &C::auction},
    {"numismatics", &C::numismatics},
    {"unlockSpell", &C::unlock_spell},
    {"sacrificialStone", &C::sacrificial_stone},
    {"fridayBuff", &C::friday_buff},
    {"personal", &C::personal},
}};
constexpr auto CHAT_FIELDS = keys_of(CHAT_SWITCHES);

constexpr std::array<Switch<BattleForwardSettings>, 2> BATTLE_SWITCHES = {{
    {"lost", &BattleForwardSettings::lost},
    {"attack", &BattleForwardSettings::attack},
}};
constexpr auto BATTLE_FIELDS = keys_of(BATTLE_SWITCHES);

using S = SiegeForwardSettings;
constexpr std::array<Switch<S>, 4> SIEGE_SWITCHES = {{
    {"forpostPlain", &S::forpost_plain},
    {"forpostArtifact", &S::forpost_artifact},
    {"oktal", &S::oktal},
    {"tower", &S::tower},
}};
constexpr auto SIEGE_FIELDS = keys_of(SIEGE_SWITCHES);

constexpr std::array<Switch<MineForwardSettings>, 1> MINE_SWITCHES = {{
    {"digs", &MineForwardSettings::digs},
}};
constexpr auto MINE_FIELDS = keys_of(MINE_SWITCHES);

// Written by hand because the members differ in type. These names must match the literals in
// parse_telegram_settings and keep the member order of TelegramSettings.
constexpr std::array<std::string_view, 8> TELEGRAM_FIELDS =
    {"enabled", "token", "chatId", "events", "chat", "battle", "siege", "mine"};

// A record of switches alone.
template <class T, std::size_t K>
rr::Result<T> read_switch_record(
    const nlohmann::json& value,
    const std::array<std::string_view, K>& fields,
    const std::array<Switch<T>, K>& switches)
{
    // Both array parameters share the size K, so passing a field list and a switch table of
    // different lengths does not compile.
    auto record = rr::Record::open(value, fields);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    T out{};
    read_switches(*record, out, switches);
    return record->finish(std::move(out));
}

rr::Result<CueToggles> read_cues(const nlohmann::json& value)
{
    return read_switch_record(value, CUE_FIELDS, CUE_SWITCHES);
}

// Wraps a parser that never fails in the Result form of the other readers. A bad custom sound
// entry therefore costs only that sound, while a value of a wrong type under "cues" fails the
// section.
rr::Result<plugins::notifications::CustomCues> read_custom_cues(const nlohmann::json& value)
{
    return plugins::notifications::parse_custom_cues(value);
}

} // namespace

// There is no range check: `cue` must be one of the seven enumerators.
bool CueToggles::enabled(plugins::notifications::SoundCue cue) const
{
    return this->*(CUE_SWITCHES[static_cast<std::size_t>(cue)].member);
}

bool kind_switch(const NotificationsSettings& settings, std::string_view key)
{
    // The last two switches are the master switches, not kinds.
    for (std::size_t i = 0; i + 2 < NOTICE_SWITCHES.size(); ++i)
    {
        if (NOTICE_SWITCHES[i].key == key)
        {
            return settings.*(NOTICE_SWITCHES[i].member);
        }
    }
    // Also reached for "popups" and "sound", even when those are off, so a true result says
    // nothing about the master switches.
    return true;
}

rr::Result<NotificationsSettings> parse_notifications_settings(const nlohmann::json& section)
{
    auto record = rr::Record::open(section, NOTICE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    NotificationsSettings out;
    read_switches(*record, out, NOTICE_SWITCHES);
    // A missing "cues" leaves all seven cue kinds on, as the CueToggles defaults are true.
    out.cues = record->or_default("cues", read_cues, CueToggles{});
    out.custom_cues = record->or_default("customCues", read_custom_cues, plugins::notifications::CustomCues{});
    return record->finish(std::move(out));
}

rr::Result<TelegramSettings> parse_telegram_settings(const nlohmann::json& section)
{
    auto record = rr::Record::open(section, TELEGRAM_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    TelegramSettings out;
    out.enabled = record->or_default("enabled", rr::read_bool, false);
    out.token = record->or_default("token", rr::read_text, std::string());
    out.chat_id = record->or_default("chatId", rr::read_text, std::string());
    // Without "events" the notice categories are all on, yet "enabled" defaults to false, so an
    // empty section still leaves Telegram off.
    out.events = record->or_default("events", parse_notifications_settings, NotificationsSettings{});
    out.chat = record->or_default(
        "chat",
        [](const nlohmann::json& value) { return read_switch_record(value, CHAT_FIELDS, CHAT_SWITCHES); },
        ChatForwardSettings{});
    out.battle = record->or_default(
        "battle",
        [](const nlohmann::json& value) { return read_switch_record(value, BATTLE_FIELDS, BATTLE_SWITCHES); },
        BattleForwardSettings{});
    out.siege = record->or_default(
        "siege",
        [](const nlohmann::json& value) { return read_switch_record(value, SIEGE_FIELDS, SIEGE_SWITCHES); },
        SiegeForwardSettings{});
    out.mine = record->or_default(
        "mine",
        [](const nlohmann::json& value) { return read_switch_record(value, MINE_FIELDS, MINE_SWITCHES); },
        MineForwardSettings{});
    return record->finish(std::move(out));
}

} // namespace ruzad_ived::plugins::notifications::settings::notifications

namespace ruzad_ived::plugins::notifications
{

std::optional<SoundCue> notice_cue(
    const settings::notifications::NotificationsSettings& settings,
    const UserNotice& notice)
{
    if (!settings.sound)
    {
        return std::nullopt;
    }
    auto cue = notice_cue_kind(notice);
    // The empty test must come first, because dereferencing an empty optional is undefined. With
    // sound on and cues.dig off, a notice whose cue is Dig stops here and yields none.
    if (!cue || !settings.cues.enabled(*cue))
    {
        return std::nullopt;
    }
    return cue;
}

} // namespace ruzad_ived::plugins::notifications
