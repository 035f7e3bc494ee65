/*
 * Moves a character's configuration between its settings file and bundle text, and offers this as
 * named commands. On the way in, raw text is parsed, migrated, cut down to player sections and
 * passed to save_character_root, which writes the file under the save lock and refreshes the
 * in-memory copy if that character is the active one. On the way out, the save path is checked
 * first, the puid comes from stored cookies, and write_bundle_file serialises a slice read from
 * disk. convert_profile only builds bundle text from another profile format and saves nothing.
 */
#include "app/commands/config_bundles.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/picked_files.hpp"
#include "app/shell/version.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "ruzad_ived/migrations/migrations.hpp"
#include "ruzad_ived/migrations/player_migrations.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/profile_import/profile_import.hpp"

namespace keldmark_lib::commands::config_bundles
{

namespace
{

using command::Answer;
using managed::EngineState;
using nlohmann::ordered_json;
namespace bundles = ruzad_ived::settings::bundles;
namespace rs = ruzad_ived::settings;
namespace store = rozuz_ovezoz::settings;

constexpr std::string_view SETTINGS_LOG_TARGET = "rozuz_ovezoz::settings";
constexpr std::string_view WRITE_FAILED_PREFIX = "не удалось записать файл: ";
// Never taken from a bundle: they name files of the machine the bundle came from.
constexpr std::pair<std::string_view, std::string_view> MACHINE_KEYS[] = {
    {"movement", "mapXmlPath"},
    {"notifications", "customCues"},
};

// Turns a failed write into one line for the user: the fixed prefix, then the system's own
// message. The write is atomic, so a failure partway does not leave half of the new text under
// `path`.
std::expected<void, std::string> write_text_file(const std::filesystem::path& path, std::string_view text)
{
    auto written = common::atomic_file::write_file_atomic(path, text);
    if (!written)
    {
        return std::unexpected(fmt::format("{}{}", WRITE_FAILED_PREFIX, written.error().error.message()));
    }
    return {};
}

// An absent member is left out, not written as null, so a missing key means "not carried". The
// member names are the ones read_credentials accepts.
ordered_json credentials_json(const bundles::BundleCredentials& credentials)
{
    ordered_json out = ordered_json::object();
    if (credentials.password)
    {
        out["password"] = *credentials.password;
    }
    if (credentials.flash_password)
    {
        out["flashPassword"] = *credentials.flash_password;
    }
    if (credentials.proxy)
    {
        out["proxy"] = rs::proxy::to_json(*credentials.proxy);
    }
    return out;
}

// Both apply commands turn their puid into a CharacterKey here, since the settings path is built
// from that key. A rejected puid ends the command before anything is written.
std::expected<rozuz_ovezoz::records::character_key::CharacterKey, std::string> checked_puid(const std::string& puid)
{
    auto key = rozuz_ovezoz::records::character_key::character_key(puid);
    if (!key)
    {
        return std::unexpected("invalid puid: " + puid);
    }
    return *key;
}

// Under the save lock, from the read of the current settings to the write:
// makes the character's new document with `make_root`, writes it and, when it
// is the active character's, puts it in force.
std::expected<void, std::string> save_character_root(
    EngineState& engine,
    const rozuz_ovezoz::records::character_key::CharacterKey& key,
    const std::function<std::expected<rs::SettingsRoot, std::string>()>& make_root,
    std::optional<ruzad_ived::migrations::player_migrations::IslandTimerRetirement>& retirement_out)
{
    auto& player = *engine.ports.player_settings;
    bool replaced = false;
    {
        // Held across make_root and the file write, so another save taking this lock cannot slip
        // in between the read of the old settings and the write of the new ones and then be
        // overwritten.
        auto save = rozuz_ovezoz::locks::lock_named(player.save_lock, "player_settings.save_lock");
        // Called once per save. Both callers pass functions that move data out of their captures,
        // so a second call would yield an emptied document.
        auto root = make_root();
        if (!root)
        {
            return std::unexpected(std::move(root.error()));
        }
        auto written = store::files::write_settings_file(store::player_settings_path(player.players, key), *root);
        if (!written)
        {
            return std::unexpected(std::move(written.error().text));
        }
        // Memory changes only after the file is written, so a failed write does not leave the
        // engine running on settings that are not on disk.
        auto inner = store::lock_player_settings(player);
        // The loaded character may be another one, or there may be none; then only the file
        // changes.
        if (*inner && inner->value().puid == key)
        {
            inner->value().root = std::move(*root);
            // Memory and file now hold the same root, so an earlier failed read no longer
            // describes this character.
            inner->value().read_failed = false;
            replaced = true;
        }
    }
    // Both locks were released at the end of the block above, so the sync and the publishing,
    // which is handed the same player settings, do not run while this thread still holds them.
    if (replaced)
    {
        rozuz_ovezoz::settings::sync::sync_drivers(engine.ports.sync);
        store::publish::publish_settings(
            *engine.publish,
            *engine.ports.sink,
            *engine.ports.settings_data,
            *engine.ports.player_settings);
    }
    // Reached for an inactive character too, but not after a refused or failed save, so no chat
    // line speaks of settings that were never written. `retirement_out` is read this late because
    // make_root may be what fills it, as in apply_character_config_to.
    rozuz_ovezoz::settings::activation::retire_island_point_timers(
        [hooks = engine.ports.chat_hooks](std::string_view text) {
            rozuz_ovezoz::events::client_notices::post_client_chat_line(hooks, text);
        },
        retirement_out);
    return {};
}

Answer read_character_config(const declared::Call& call)
{
    // Taken by reference because the text is moved into the answer at the end; the call's copy
    // must not be read after that.
    auto& raw = call.text("raw");
    auto read = bundles::read_config_bundle(raw);
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    const auto& bundle = read->bundle;
    ordered_json out = ordered_json::object();
    if (bundle.character)
    {
        out["nick"] = bundle.character->nick;
        out["puid"] = bundle.character->puid;
    }
    // Present even without a character, as false, while nick and puid are then missing.
    out["secure"] = bundle.character && bundle.character->secure;
    out["appVersion"] = bundle.app_version;
    out["exportedAt"] = bundle.exported_at;
    out["slices"] = bundles::player_section_names(bundle.settings);
    out["warnings"] = read->warnings;
    if (bundle.credentials)
    {
        out["credentials"] = credentials_json(*bundle.credentials);
    }
    // The text travels back with the preview, in the form both apply commands expect as their own
    // "raw" argument.
    out["raw"] = std::move(raw);
    return out;
}

// Whether another running copy holds the session of a roster character whose
// stored cookies name `puid`.
bool puid_live_elsewhere(EngineState& engine, std::string_view puid)
{
    auto& proxy_state = *engine.ports.proxy_state;
    std::error_code error;
    // With the error_code overload, a sessions folder that cannot be opened gives an empty walk,
    // and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(proxy_state.sessions_root, error))
    {
        const auto id = entry.path().filename().string();
        // The folder name serves as the roster id. The order of the tests keeps the work small:
        // cookies are read only for folders, and liveness is asked only for a matching puid.
        if (entry.is_directory(error) &&
            rozuz_ovezoz::proxy_state::cookie_jar::read_character_puid(proxy_state.sessions_root, id) == puid &&
            rozuz_ovezoz::proxy::bookkeeping::is_character_live(proxy_state, id))
        {
            return true;
        }
    }
    return false;
}

// Replaces the whole settings document of the character the bundle names: nothing from its current
// file is merged in, unlike in apply_character_config_to. The bundle's credentials and warnings
// are not used here; read_character_config reports them.
Answer apply_character_config(const declared::Call& call)
{
    auto& engine = *call.engine;
    auto read = bundles::read_config_bundle(call.text("raw"));
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    auto& bundle = read->bundle;
    if (!bundle.character)
    {
        return std::unexpected(std::string(NO_CHARACTER_TEXT));
    }
    auto key = checked_puid(bundle.character->puid);
    if (!key)
    {
        return std::unexpected(std::move(key.error()));
    }
    // The bundle gives a puid but no roster id, so the roster folders have to be searched for it.
    // Another running copy keeps its own settings in memory, which a write from here would not
    // change.
    if (puid_live_elsewhere(engine, bundle.character->puid))
    {
        return std::unexpected(std::string(LIVE_ELSEWHERE_TEXT));
    }
    rs::SettingsRoot root;
    root.plugins = std::move(bundle.settings);
    // The migrations run before the defaults are filled in, so they see just the keys the bundle
    // held. `timers` is kept for the notice that follows a successful save.
    const auto timers = ruzad_ived::migrations::migrate_island_target_timers(root.plugins);
    if (ruzad_ived::migrations::move_restore_elixir_to_doctor(root.plugins))
    {
        common::log::info(SETTINGS_LOG_TARGET, "player settings: moved restoreElixir from battle to doctor");
    }
    ruzad_ived::migrations::player_migrations::migrate_player_settings(root.plugins);
    rs::retain_player_sections(root.plugins);
    // Comes after the section filter and before the defaults. A section that is not a JSON object
    // is skipped, because erasing by key from another JSON type throws.
    for (const auto& [section, member] : MACHINE_KEYS)
    {
        if (auto found = root.plugins.find(std::string(section));
            found != root.plugins.end() && found->second.is_object())
        {
            found->second.erase(std::string(member));
        }
    }
    rs::apply_section_defaults(root.plugins, rs::SECTION_TABLE, rs::SectionScope::PerCharacter);
    std::optional<ruzad_ived::migrations::player_migrations::IslandTimerRetirement> retirement =
        ruzad_ived::migrations::player_migrations::island_timer_retirement(timers);
    // The lambda ignores the character's current settings and gives `root` away by move, so `root`
    // must not be read after this call.
    auto saved = save_character_root(
        engine,
        *key,
        [&root]() -> std::expected<rs::SettingsRoot, std::string> { return std::move(root); },
        retirement);
    if (!saved)
    {
        return std::unexpected(std::move(saved.error()));
    }
    // JSON null is the success answer: there is nothing to report beyond the absence of an error.
    return ordered_json(nullptr);
}

// Maps a roster id to the puid in that entry's stored cookies. An entry without one ends in
// NO_PUID_TEXT, which asks the user to log in with that character once.
std::expected<std::string, std::string> roster_puid(EngineState& engine, const std::string& uuid)
{
    auto puid =
        rozuz_ovezoz::proxy_state::cookie_jar::read_character_puid(engine.ports.proxy_state->sessions_root, uuid);
    if (!puid)
    {
        return std::unexpected(std::string(NO_PUID_TEXT));
    }
    return *puid;
}

// Merges a bundle into the roster character given by `uuid`. The bundle's own character is
// ignored, so a shared bundle without identity works here too. Sections the bundle lacks stay as
// the target has them, apart from migrations and defaults.
Answer apply_character_config_to(const declared::Call& call)
{
    auto& engine = *call.engine;
    auto read = bundles::read_config_bundle(call.text("raw"));
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    const auto& uuid = call.text("uuid");
    auto puid = roster_puid(engine, uuid);
    if (!puid)
    {
        return std::unexpected(std::move(puid.error()));
    }
    // The roster id is known here, so one lookup does what puid_live_elsewhere needs a search for.
    if (rozuz_ovezoz::proxy::bookkeeping::is_character_live(*engine.ports.proxy_state, uuid))
    {
        return std::unexpected(std::string(LIVE_ELSEWHERE_TEXT));
    }
    // Preparing the incoming side needs nothing from the target's file, so it is done before the
    // save lock is taken.
    rs::SettingsRoot incoming;
    incoming.plugins = std::move(read->bundle.settings);
    ruzad_ived::migrations::player_migrations::migrate_player_settings(incoming.plugins);
    // Carried apart from the sections. Placed in a "doctor" section of `incoming`, it could make
    // that section replace the target's whole one in the merge; set on the merged document, it
    // changes a single key.
    auto elixir = ruzad_ived::migrations::take_battle_restore_elixir(incoming.plugins);
    rs::retain_player_sections(incoming.plugins);
    auto key = checked_puid(*puid);
    if (!key)
    {
        return std::unexpected(std::move(key.error()));
    }
    auto& player = *engine.ports.player_settings;
    // Filled by `merged` and read by save_character_root once the file is written, so both must be
    // given this same variable.
    std::optional<ruzad_ived::migrations::player_migrations::IslandTimerRetirement> retirement;
    // Runs inside save_character_root under the save lock, so the settings it loads are still
    // current when the result is written. It moves from `incoming` and `elixir`, so it can do its
    // work only once.
    auto merged = [&]() -> std::expected<rs::SettingsRoot, std::string> {
        auto loaded = store::load_player_settings_map(player, key->text());
        // A target file that cannot be read stops the merge. Going on with an empty document would
        // wipe the sections the bundle does not carry.
        if (!loaded)
        {
            return std::unexpected("не удалось прочитать настройки персонажа: " + loaded.error().message());
        }
        // The target is brought to the current layout before the merge. An old restoreElixir under
        // battle has to move to doctor first, or it would be lost when an incoming battle section
        // replaces the target's.
        rs::SettingsRoot current = std::move(*loaded);
        (void)ruzad_ived::migrations::move_restore_elixir_to_doctor(current.plugins);
        ruzad_ived::migrations::player_migrations::migrate_player_settings(current.plugins);
        rs::strip_private_keys(incoming.plugins);
        for (auto& [name, section] : incoming.plugins)
        {
            // An incoming section that is not an object is ignored, and the target keeps its own.
            if (!section.is_object())
            {
                continue;
            }
            const auto* row = rs::find_section(name);
            const auto held = current.plugins.find(name);
            // Example with `secret` as a private key: a target section {"a": 1, "secret": "x"} and
            // an incoming {"a": 2} give {"a": 2, "secret": "x"}.
            if (row != nullptr && held != current.plugins.end() && held->second.is_object())
            {
                // The target's own secrets and machine paths stay.
                for (const auto private_key : row->private_keys)
                {
                    // A private key the target lacks is not copied, and the sender's value was
                    // already stripped above.
                    if (auto value = held->second.find(std::string(private_key)); value != held->second.end())
                    {
                        section[std::string(private_key)] = *value;
                    }
                }
            }
            // The section is replaced as a whole, not key by key: an ordinary key that only the
            // target had is dropped with the old section.
            current.plugins[name] = std::move(section);
        }
        // Set after the loop, so an incoming doctor section cannot overwrite it. It wins over the
        // value the target had.
        if (elixir)
        {
            rs::section_object_mut(current.plugins, "doctor")["restoreElixir"] = std::move(*elixir);
        }
        // Works on the merged document, so old timers are handled in one pass whether they came
        // from the bundle or from a section the target kept.
        retirement = ruzad_ived::migrations::player_migrations::island_timer_retirement(
            ruzad_ived::migrations::migrate_island_target_timers(current.plugins));
        rs::apply_section_defaults(current.plugins, rs::SECTION_TABLE, rs::SectionScope::PerCharacter);
        return current;
    };
    auto saved = save_character_root(engine, *key, merged, retirement);
    if (!saved)
    {
        return std::unexpected(std::move(saved.error()));
    }
    return ordered_json(nullptr);
}

// The credentials to carry, none when every one is empty; the reason they
// cannot be read.
std::expected<std::optional<bundles::BundleCredentials>, std::string> read_credentials(const nlohmann::json* value)
{
    // A null pointer and an object with nothing in it both come out as nullopt, so callers have a
    // single case for "carry none".
    if (value == nullptr)
    {
        return std::nullopt;
    }
    if (!value->is_object())
    {
        return std::unexpected(std::string("expected an object or null"));
    }
    bundles::BundleCredentials out;
    // A null member counts as absent. {"password": "p", "flashPassword": null} fills the password
    // alone, while {"password": 5} is refused with "expected texts".
    for (auto [key, slot] : {std::pair{"password", &out.password}, std::pair{"flashPassword", &out.flash_password}})
    {
        if (const auto found = value->find(key); found != value->end() && !found->is_null())
        {
            if (!found->is_string())
            {
                return std::unexpected(std::string("expected texts"));
            }
            *slot = found->get<std::string>();
        }
    }
    if (const auto found = value->find("proxy"); found != value->end() && !found->is_null())
    {
        auto proxy = rs::proxy::from_json(*found);
        if (!proxy)
        {
            return std::unexpected(std::string("the proxy cannot be read"));
        }
        out.proxy = std::move(*proxy);
    }
    // Without this, an object such as {} or {"proxy": null} would put an empty credentials block
    // into the bundle.
    if (out.empty())
    {
        return std::nullopt;
    }
    return out;
}

// The check behind the "credentials" argument: an empty text accepts the value. It runs the same
// reader as the export, so the two cannot disagree on what is valid.
std::string credentials_refusal(const nlohmann::json& value)
{
    auto read = read_credentials(&value);
    return read ? std::string() : std::move(read.error());
}

// The character's per-character sections, as its file holds them.
rs::SettingsRoot character_slice(EngineState& engine, const std::string& puid)
{
    // Goes to the file and not to the settings in memory, so the exported character need not be
    // the active one.
    auto document = store::read_player_settings_file(*engine.ports.player_settings, puid);
    return rs::extract_player_slice(document.plugins);
}

Answer export_character_config(const declared::Call& call)
{
    auto& engine = *call.engine;
    // Checked first, so a path that was not picked by the user ends the command before cookies or
    // settings are read.
    auto path = picked_files::chosen_path(call.state.app, call.text("path"));
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    auto puid = roster_puid(engine, call.text("uuid"));
    if (!puid)
    {
        return std::unexpected(std::move(puid.error()));
    }
    const bool secure = call.flag("secure");
    // A secure export drops the credentials even when the call brings some. The dereference relies
    // on credentials_refusal having accepted the argument, so EXPORT_ARGS must keep that check.
    auto credentials = secure ? std::nullopt : *read_credentials(call.value("credentials"));
    auto bundle = bundles::make_config_bundle(
        bundles::BundleCharacter{.nick = call.text("nick"), .puid = *puid, .secure = secure},
        character_slice(engine, *puid),
        std::move(credentials),
        shell::version::VERSION);
    auto written = write_bundle_file(*path, bundle);
    if (!written)
    {
        return std::unexpected(std::move(written.error()));
    }
    return ordered_json(nullptr);
}

// Neither a character nor credentials go into the bundle. apply_character_config therefore refuses
// such a file with NO_CHARACTER_TEXT, and apply_character_config_to, which takes its target from
// the roster, is the way to use it.
Answer export_shared_config(const declared::Call& call)
{
    auto path = picked_files::chosen_path(call.state.app, call.text("path"));
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    auto puid = roster_puid(*call.engine, call.text("uuid"));
    if (!puid)
    {
        return std::unexpected(std::move(puid.error()));
    }
    auto slice = character_slice(*call.engine, *puid);
    // Strips the copy just read; the character's own file keeps its private keys.
    rs::strip_private_keys(slice.plugins);
    auto written = write_bundle_file(
        *path,
        bundles::make_config_bundle(std::nullopt, std::move(slice), std::nullopt, shell::version::VERSION));
    if (!written)
    {
        return std::unexpected(std::move(written.error()));
    }
    return ordered_json(nullptr);
}

// A text the front end built, written as it is to a chosen file.
Answer export_text(const declared::Call& call, std::string_view key)
{
    auto path = picked_files::chosen_path(call.state.app, call.text("path"));
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    // `key` names the argument that holds the content. The content is not parsed, so "json" text
    // is not validated here either.
    auto written = write_text_file(*path, call.text(key));
    if (!written)
    {
        return std::unexpected(std::move(written.error()));
    }
    return ordered_json(nullptr);
}

Answer export_json_text(const declared::Call& call)
{
    return export_text(call, "json");
}

Answer export_plain_text(const declared::Call& call)
{
    return export_text(call, "text");
}

// A form for comparing nicks, not for showing them: outer white space and letter case do not
// count, so " Hero" and "hero" give the same key.
std::string nick_key(std::string_view nick)
{
    return ruzad_ived::page::names::lower_case(common::utf8::trim_white_space(nick));
}

// The answer holds the game password and the proxy's: it is never logged.
Answer convert_profile(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    // One clock reading serves both the import and `exported_at`, so the two cannot drift apart.
    const auto now = std::chrono::system_clock::now();
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const auto session_nick = rozuz_ovezoz::notices::notifications::current_character_nick(ports.notices);
    // Without a proxy state there is no session to ask, and the puid has to come from the profile
    // itself.
    const auto session_puid =
        ports.proxy_state ? rozuz_ovezoz::session::character_stores::current_puid(*ports.proxy_state) : std::nullopt;
    // One map for the whole import.
    const auto graph = ports.movement
                           ? rozuz_ovezoz::plugins::movement::map_store::movement_map_snapshot(ports.movement->map)
                           : nullptr;
    // Holds `graph` by value, so the map stays available for as long as this function object does.
    // No map and an unknown tile code both give nullopt.
    const ruzad_ived::profile_import::TileLabels labels = [graph](std::string_view code) -> std::optional<std::string> {
        if (!graph)
        {
            return std::nullopt;
        }
        const auto* tile = ruzad_ived::plugins::movement::map::graph::tile_graph_index_of(*graph, code);
        return tile != nullptr ? std::optional(tile->label) : std::nullopt;
    };
    // Default hosts are used when there is no proxy state, so the endpoint list can be built
    // either way.
    const auto hosts =
        ports.proxy_state ? ports.proxy_state->client_environment.hosts : rozuz_ovezoz::upstream::GameHosts{};
    std::vector<ruzad_ived::profile_import::GameEndpoint> endpoints;
    for (const auto& route : rozuz_ovezoz::upstream::route_table(hosts))
    {
        endpoints.push_back({.id = route.id, .label = route.label});
    }
    auto imported = ruzad_ived::profile_import::import_profile(call.text("raw"), now_ms, labels, endpoints);
    if (!imported)
    {
        return std::unexpected(std::move(imported.error()));
    }
    auto& character = imported->character;
    std::string puid;
    // The profile's own puid wins. Failing that, the logged-in character's is borrowed, but only
    // when the nicks match; otherwise the bundle would carry one character's settings under
    // another's id. With neither, the user is asked to log in and repeat the import.
    if (character.puid)
    {
        puid = *character.puid;
    }
    else if (session_nick && session_puid && nick_key(*session_nick) == nick_key(character.nick))
    {
        puid = session_puid->text();
    }
    else
    {
        return std::unexpected(fmt::format(
            "в профиле нет номера персонажа — войдите в игру персонажем «{}» в этом окне и повторите импорт",
            character.nick));
    }
    // These three are moved out of `character` and must not be read from it below; its nick is
    // still intact for the bundle.
    bundles::BundleCredentials credentials{
        .password = std::move(character.password),
        .flash_password = std::move(character.flash_password),
        .proxy = std::move(character.proxy)};
    bundles::ConfigBundle bundle;
    bundle.app_version = std::string(shell::version::VERSION);
    bundle.exported_at = bundles::unix_seconds(now);
    bundle.character = bundles::BundleCharacter{.nick = character.nick, .puid = std::move(puid), .secure = false};
    bundle.settings = std::move(imported->plugins);
    // Left unset when the profile held none, so a later preview of this bundle has no
    // "credentials" member.
    if (!credentials.empty())
    {
        bundle.credentials = std::move(credentials);
    }
    auto text = bundles::write_config_bundle(bundle);
    if (!text)
    {
        return std::unexpected(std::move(text.error()));
    }
    // Nothing has been applied yet: the caller gets bundle text that can be passed on as "raw" to
    // the preview and apply commands.
    return ordered_json{{"bundleJson", std::move(*text)}, {"warnings", std::move(imported->warnings)}};
}

using declared::Arg;
using declared::Needs;
using declared::Type;

constexpr Arg RAW{.key = "raw", .type = Type::Text};
constexpr Arg UUID{.key = "uuid", .type = Type::Text};
constexpr Arg PATH{.key = "path", .type = Type::Text};

constexpr Arg RAW_ARGS[] = {RAW};
constexpr Arg APPLY_TO_ARGS[] = {RAW, UUID};
constexpr Arg EXPORT_ARGS[] = {
    PATH,
    UUID,
    {.key = "nick", .type = Type::Text},
    {.key = "secure", .type = Type::Bool},
    {.key = "credentials", .type = Type::Any, .required = false, .check = credentials_refusal},
};
constexpr Arg SHARED_ARGS[] = {PATH, UUID};
constexpr Arg JSON_TEXT_ARGS[] = {PATH, {.key = "json", .type = Type::Text}};
constexpr Arg PLAIN_TEXT_ARGS[] = {PATH, {.key = "text", .type = Type::Text}};

// The handlers in rows marked Needs::Nothing do not touch call.engine. One that starts to use the
// engine needs its row changed to Needs::Engine as well.
constexpr declared::Command COMMANDS[] = {
    {"convert_profile", Needs::Engine, RAW_ARGS, convert_profile},
    {"read_character_config", Needs::Nothing, RAW_ARGS, read_character_config},
    {"apply_character_config", Needs::Engine, RAW_ARGS, apply_character_config},
    {"apply_character_config_to", Needs::Engine, APPLY_TO_ARGS, apply_character_config_to},
    {"export_character_config", Needs::Engine, EXPORT_ARGS, export_character_config},
    {"export_shared_config", Needs::Engine, SHARED_ARGS, export_shared_config},
    {"export_mine_tiles", Needs::Nothing, JSON_TEXT_ARGS, export_json_text},
    {"export_theme", Needs::Nothing, PLAIN_TEXT_ARGS, export_plain_text},
    {"export_battle_group", Needs::Nothing, PLAIN_TEXT_ARGS, export_plain_text},
    {"export_notebook", Needs::Nothing, PLAIN_TEXT_ARGS, export_plain_text},
};

} // namespace

std::expected<void, std::string> write_bundle_file(
    const std::filesystem::path& path,
    const bundles::ConfigBundle& bundle)
{
    // Serialised in full before the file is touched, so a bundle that cannot be turned into text
    // leaves an existing file as it was.
    auto text = bundles::write_config_bundle(bundle);
    if (!text)
    {
        return std::unexpected(std::move(text.error()));
    }
    return write_text_file(path, *text);
}

std::span<const declared::Command> config_bundle_commands()
{
    // The span points into a table with static storage, so it stays valid for the whole run.
    return COMMANDS;
}

} // namespace keldmark_lib::commands::config_bundles
