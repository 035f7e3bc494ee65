/*
 * Checks an action before a series repeats it and keeps the series' progress in the character's
 * settings. `save_series_resume` turns the record into JSON and compares it with the stored one;
 * only a difference leads to `write_resume`, which reloads and writes the file and then updates
 * the active character's settings in memory. `settings_changed` runs last, after the locks taken
 * there are released. A cleared record is stored as {}, not removed.
 */
#include "rozuz_ovezoz/plugins/recurring/records/recurring.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

namespace rozuz_ovezoz::plugins::recurring
{

namespace
{

namespace store = rozuz_ovezoz::settings;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
namespace pa = ruzad_ived::plugins::player_actions;
using nlohmann::json;

// Step 3: whether the stored record already is `value`; a section that is no
// object is reported and counts as nothing to do.
bool already_stored(const store::SettingsRoot& root, const json& value)
{
    const auto section = root.plugins.find(std::string(SECTION));
    if (section == root.plugins.end())
    {
        return value == json::object();
    }
    if (!section->second.is_object())
    {
        common::log::warn(LOG_TARGET, "recurring: the slice is not an object; resume record not saved");
        return true;
    }
    const auto stored = section->second.find("resume");
    if (stored == section->second.end() || stored->is_null())
    {
        return value == json::object();
    }
    // The whole record is compared: with "done" 2 stored and 3 in `value` the write goes ahead,
    // while an identical record leaves the file alone.
    return *stored == value;
}

// Steps 5 to 8 under the save lock; true when the active character's
// settings were replaced.
std::expected<bool, std::string> write_resume(
    store::PlayerSettings& player,
    const rozuz_ovezoz::records::character_key::CharacterKey& key,
    json value)
{
    // Held over load, change and write, so savers taking this lock cannot overwrite each other's
    // changes. The comparison in `already_stored` ran without it, hence the fresh load.
    auto save = locks::lock_named(player.save_lock, store::SAVE_SLOT);
    auto root = store::load_player_settings_map(player, key.text());
    if (!root)
    {
        // Leaving before the write keeps a file that could not be read from being replaced.
        return std::unexpected("не удалось прочитать настройки персонажа: " + root.error().message());
    }
    auto [section, inserted] = root->plugins.try_emplace(std::string(SECTION), json::object());
    // Tested again because the file may have changed since the comparison; indexing an array or a
    // string by key would throw.
    if (section->second.is_object())
    {
        section->second["resume"] = std::move(value);
    }
    auto written = store::files::write_settings_file(store::player_settings_path(player.players, key), *root);
    if (!written)
    {
        return std::unexpected(std::move(written.error().text));
    }
    // Memory follows the file: a failed write has already returned, so the settings in force never
    // get ahead of the disk here. Another character may be active by now, so the puid is compared
    // under this lock, and on a mismatch only the file has changed.
    auto inner = store::lock_player_settings(player);
    if (inner->has_value() && (*inner)->puid == key)
    {
        (*inner)->root = std::move(*root);
        (*inner)->read_failed = false;
        return true;
    }
    return false;
}

std::string unavailable()
{
    return std::string(UNAVAILABLE_TEXT);
}

std::expected<RecurringAction, std::string> check_attack(const RecurringPorts& ports, const ra::Attack& attack)
{
    const auto trimmed = std::string(ruzad_ived::page::text::trim(attack.nick));
    if (trimmed.empty())
    {
        return std::unexpected(std::string("не указан игрок"));
    }
    const auto* found = pa::player_action_by_id(attack.action_id);
    if (found == nullptr)
    {
        return std::unexpected("неизвестное действие: " + attack.action_id);
    }
    const pa::PlayerActionDef* chosen = nullptr;
    // A series entry is traded for its base, so the returned `action_id` can differ from the
    // requested one. A single entry passes only if its kind is an attack; anything else leaves
    // `chosen` null and is refused below.
    if (std::holds_alternative<pa::Series>(found->pack))
    {
        chosen = pa::player_action_series_base(*found);
    }
    else if (std::holds_alternative<pa::Single>(found->pack) && found->kind == pa::PlayerActionKind::Attack)
    {
        chosen = found;
    }
    if (chosen == nullptr)
    {
        return std::unexpected(fmt::format("«{}» не запускается серией", found->name));
    }
    const auto own = ports.own_nick ? ports.own_nick() : std::nullopt;
    // The check receives a view into `own`, which therefore has to stay alive across the call.
    auto checked = pa::player_name_check(trimmed, own ? std::optional<std::string_view>(*own) : std::nullopt);
    if (!checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    // The blocking lookup comes after the local checks, so a bad nick or id costs no request.
    // Unlike `own_nick`, this port is called without an emptiness test and has to be set.
    auto card = ports.fetch_card(checked->nick);
    if (!card)
    {
        return std::unexpected(checked->nick + ": " + card.error());
    }
    if (!card->online)
    {
        return std::unexpected(checked->nick + ": игрок не в сети");
    }
    return ra::Attack{.nick = checked->nick, .action_id = std::string(chosen->id)};
}

} // namespace

json series_resume_json(const SeriesResume& record)
{
    // nlohmann builds an object only while every element is a pair starting with a string; an
    // entry of another shape would make this an array.
    return json{
        {"action", ra::write_recurring_action(record.action)},
        {"label", record.label},
        {"done", record.done},
        {"total", record.total},
    };
}

void save_series_resume(
    const RecurringPorts& ports,
    std::optional<std::string_view> puid,
    std::optional<SeriesResume> record)
{
    if (!puid)
    {
        return;
    }
    auto& player = *ports.player;
    json value = record ? series_resume_json(*record) : json::object();
    const auto key = rozuz_ovezoz::records::character_key::character_key(*puid);
    // An unsafe key reads as a character without settings.
    const auto current = key ? store::read_player_settings_file(player, key->text()) : store::SettingsRoot{};
    // With an invalid key `current` is empty, so clearing a record returns here silently, while a
    // real record goes on to the warning below.
    if (already_stored(current, value))
    {
        return;
    }
    if (!key)
    {
        common::log::warn(LOG_TARGET, "recurring: resume record not saved: invalid puid: {}", *puid);
        return;
    }
    auto written = write_resume(player, *key, std::move(value));
    if (!written)
    {
        common::log::warn(LOG_TARGET, "recurring: resume record not saved: {}", written.error());
        return;
    }
    if (*written && ports.settings_changed)
    {
        ports.settings_changed();
    }
}

std::expected<std::string, std::string> start_labelled_sequence(
    const RecurringPorts& ports,
    ruzad_ived::plugins::sequences::records::ActionSequence sequence)
{
    // Copied first, because the sequence is moved away on the next line.
    auto name = sequence.name;
    auto started = ports.start(std::move(sequence));
    if (!started)
    {
        return std::unexpected(std::move(started.error()));
    }
    return name;
}

std::expected<RecurringAction, std::string> check_series_action(const RecurringPorts& ports, RecurringAction action)
{
    if (const auto* attack = std::get_if<ra::Attack>(&action))
    {
        return check_attack(ports, *attack);
    }
    if (std::holds_alternative<ra::Bait>(action))
    {
        return action;
    }
    return std::unexpected(unavailable());
}

std::string debug_form(const RecurringAction& action)
{
    namespace dt = common::debug_text;
    return std::visit(
        [](const auto& kind) -> std::string {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, ra::Bait>)
            {
                return fmt::format(
                    "Bait {{ item: {} }}",
                    kind.item == ruzad_ived::plugins::inventory::page::inventory::BaitKind::Bait ? "Primanka"
                                                                                                 : "Prizyv");
            }
            else if constexpr (std::is_same_v<T, ra::Attack>)
            {
                return fmt::format(
                    "Attack {{ nick: {}, action_id: {} }}",
                    dt::quoted(kind.nick),
                    dt::quoted(kind.action_id));
            }
            else if constexpr (std::is_same_v<T, ra::Protect>)
            {
                return fmt::format(
                    "Protect {{ nick: {}, last_fight: {}, retry_secs: {} }}",
                    dt::quoted(kind.nick),
                    dt::value(kind.last_fight),
                    kind.retry_secs);
            }
            else
            {
                // Whatever is not matched above is formatted as a totem, so a new kind needs its
                // own branch before this one.
                return fmt::format(
                    "Totem {{ nick: {}, own_level: {}, last_at_ms: {} }}",
                    dt::quoted(kind.nick),
                    kind.own_level,
                    dt::value(kind.last_at_ms));
            }
        },
        action);
}

} // namespace rozuz_ovezoz::plugins::recurring
