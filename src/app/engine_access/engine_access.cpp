#include "app/engine_access/engine_access.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <tuple>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include "app/assets/world_map.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/mines/sync.hpp"
#include "common/bounded_read.hpp"
#include "common/folders.hpp"
#include "common/json_limits.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace keldmark_lib::engine_access
{

namespace
{

namespace store = rozuz_ovezoz::settings;

// The record's text, or none after a warning: missing, unreadable or longer
// than the cap.
std::optional<std::string> read_record_file(const std::filesystem::path& file)
{
    auto read = common::bounded_read::read_file_bounded(file, ROSTER_RECORD_CAP);
    if (!read)
    {
        if (read.error() != std::errc::no_such_file_or_directory)
        {
            common::log::warn(LOG_TARGET, "{} could not be read: {}", file.string(), read.error().message());
        }
        return std::nullopt;
    }
    if (read->exceeds)
    {
        common::log::warn(LOG_TARGET, "{} is larger than {} bytes; read as empty", file.string(), ROSTER_RECORD_CAP);
        return std::nullopt;
    }
    return std::move(read->bytes);
}

std::expected<std::optional<platform::system::file_lock::LockFile>, std::string> take_session_lock(
    const EngineInputs& inputs)
{
    if (!inputs.character_app_id)
    {
        return std::nullopt;
    }
    const auto lock_path = inputs.data / (*inputs.character_app_id + std::string(SESSION_LOCK_SUFFIX));
    auto lock = platform::system::file_lock::open_lock_file(lock_path);
    if (!lock)
    {
        return std::unexpected(fmt::format("session lock {}: {}", lock_path.string(), lock.error().message()));
    }
    auto taken = lock->try_lock();
    if (!taken)
    {
        return std::unexpected(fmt::format("session lock {}: {}", lock_path.string(), taken.error().message()));
    }
    if (!*taken)
    {
        return std::unexpected(fmt::format("session lock {}: held by another copy", lock_path.string()));
    }
    return std::move(*lock);
}

bool name_character(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

bool v6_character(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

bool valid_port(std::string_view port)
{
    unsigned value = 0;
    const auto* end = port.data() + port.size();
    const auto [at, error] = std::from_chars(port.data(), end, value);
    return !port.empty() && error == std::errc() && at == end && value >= 1 && value <= 65535;
}

// "host", "host:port", "[v6]" or "[v6]:port"; nothing else.
bool plain_authority(std::string_view authority)
{
    std::string_view host = authority;
    std::string_view after_host;
    if (authority.starts_with('['))
    {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1 ||
            !std::ranges::all_of(authority.substr(1, close - 1), v6_character))
        {
            return false;
        }
        after_host = authority.substr(close + 1);
    }
    else
    {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        after_host = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (host.empty() || !std::ranges::all_of(host, name_character))
        {
            return false;
        }
    }
    return after_host.empty() || (after_host.starts_with(':') && valid_port(after_host.substr(1)));
}

// 127.0.0.0/8, "localhost" or ::1, from an authority `plain_authority` took.
bool loopback_authority(std::string_view authority)
{
    std::string host;
    if (authority.starts_with('['))
    {
        host = authority.substr(1, authority.find(']') - 1);
    }
    else
    {
        host = authority.substr(0, authority.find(':'));
    }
    std::string lowered;
    std::ranges::transform(host, std::back_inserter(lowered), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    if (lowered == "localhost")
    {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
    {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

bool setting_flag(const EngineAccess* engine, std::string_view section, std::string_view key, bool fallback)
{
    if (engine == nullptr)
    {
        return false;
    }
    const auto value = engine->global_setting(section, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::expected<std::optional<std::string>, std::string> game_base_from(const char* value)
{
    if (value == nullptr || *value == '\0')
    {
        return std::nullopt;
    }
    const std::string_view text(value);
    const auto refuse = [&] {
        // The value may carry a password in its user part; it is not repeated.
        return std::unexpected(fmt::format(
            "{} must be an http or https base URL such as http://127.0.0.1:8080 (scheme, host and port only)",
            GAME_BASE_VARIABLE));
    };
    std::string_view rest;
    if (text.starts_with("http://"))
    {
        rest = text.substr(7);
    }
    else if (text.starts_with("https://"))
    {
        rest = text.substr(8);
    }
    else
    {
        return refuse();
    }
    if (rest.ends_with('/'))
    {
        rest.remove_suffix(1);
    }
    if (!plain_authority(rest))
    {
        return refuse();
    }
    // The login posts the password to this base: in the clear only within this machine.
    if (text.starts_with("http://") && !loopback_authority(rest))
    {
        return std::unexpected(fmt::format(
            "{} may use plain http only for this machine (127.0.0.1, localhost or [::1]); use https for another host",
            GAME_BASE_VARIABLE));
    }
    std::string base(text);
    if (base.ends_with('/'))
    {
        base.pop_back();
    }
    return base;
}

std::expected<std::optional<std::string>, std::string> game_base_from_environment()
{
    return game_base_from(std::getenv(std::string(GAME_BASE_VARIABLE).c_str()));
}

std::span<const std::byte> bundled_tiles()
{
    return assets::world_map::builtin_image();
}

std::expected<std::unique_ptr<RunningEngine>, std::string> RunningEngine::open(const EngineInputs& inputs)
{
    std::error_code error = common::folders::create_private_folders(inputs.data);
    if (error)
    {
        return std::unexpected(fmt::format("create {}: {}", inputs.data.string(), error.message()));
    }
    auto lock = take_session_lock(inputs);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error()));
    }
    if (inputs.game_base)
    {
        common::log::info(LOG_TARGET, "game server fixed by {}: {}", GAME_BASE_VARIABLE, *inputs.game_base);
    }
    rozuz_ovezoz::engine::EngineInputs engine_inputs{
        .sink = inputs.sink,
        .notifier = inputs.notifier,
        .data = inputs.data,
        .config = inputs.config,
        .main_origin_override = inputs.game_base,
        .service_origin_override = {},
        .bundled_tiles = bundled_tiles(),
        .client_environment = {},
        .build_service_client = {},
    };
    // Checked as the game base is: plain http only to this machine.
    for (const auto& [variable, label, target] : {
             std::tuple{TELEGRAM_BASE_VARIABLE, "telegram bot api", &engine_inputs.telegram_api_base},
             std::tuple{GLOBAL_CHAT_BASE_VARIABLE, "global chat service", &engine_inputs.global_chat_base},
         })
    {
        auto base = game_base_from(std::getenv(std::string(variable).c_str()));
        if (!base)
        {
            return std::unexpected(fmt::format("{}: {}", variable, base.error()));
        }
        if (*base)
        {
            std::string text = **base;
            while (text.ends_with('/'))
            {
                text.pop_back();
            }
            common::log::info(LOG_TARGET, "{} fixed by {}: {}", label, variable, text);
            *target = std::move(text);
        }
        else if (inputs.game_base && target == &engine_inputs.global_chat_base)
        {
            // A fixed game server keeps the whole session on it: the chat
            // service is asked there too, never looked up outside.
            common::log::info(LOG_TARGET, "{} follows {}: {}", label, GAME_BASE_VARIABLE, *inputs.game_base);
            *target = *inputs.game_base;
        }
    }
    // Checked as the game base is: the map sessions' tokens go there.
    const auto& map_variable = commands::mines::sync::MINE_MAP_BASE_VARIABLE;
    auto map_base = game_base_from(std::getenv(std::string(map_variable).c_str()));
    if (!map_base)
    {
        return std::unexpected(fmt::format("{}: {}", map_variable, map_base.error()));
    }
    if (*map_base)
    {
        common::log::info(LOG_TARGET, "mine map service fixed by {}: {}", map_variable, **map_base);
    }
    auto service_base = game_base_from(std::getenv(std::string(SERVICE_BASE_VARIABLE).c_str()));
    if (!service_base)
    {
        return std::unexpected(fmt::format("{}: {}", SERVICE_BASE_VARIABLE, service_base.error()));
    }
    if (*service_base)
    {
        common::log::info(LOG_TARGET, "service host fixed by {}: {}", SERVICE_BASE_VARIABLE, **service_base);
        engine_inputs.service_origin_override = std::move(*service_base);
    }
    else if (inputs.game_base)
    {
        common::log::info(LOG_TARGET, "service host follows {}: {}", GAME_BASE_VARIABLE, *inputs.game_base);
        engine_inputs.service_origin_override = inputs.game_base;
    }
    auto built = rozuz_ovezoz::engine::Engine::create(std::move(engine_inputs));
    if (!built)
    {
        return std::unexpected(std::move(built.error()));
    }
    auto engine = std::make_unique<rozuz_ovezoz::engine::Engine>(std::move(*built));
    auto state = std::make_shared<commands::managed::EngineState>(
        commands::managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(engine->context)});
    state->mine_map_base = map_base->value_or(std::string(commands::mines::sync::default_mine_map_base()));
    return std::unique_ptr<RunningEngine>(new RunningEngine(std::move(state), std::move(engine), std::move(*lock)));
}

RunningEngine::RunningEngine(
    std::shared_ptr<commands::managed::EngineState> state,
    std::unique_ptr<rozuz_ovezoz::engine::Engine> engine,
    std::optional<platform::system::file_lock::LockFile> lock)
    : state_(std::move(state))
    , engine_(std::move(engine))
    , session_lock_(std::move(lock))
{}

RunningEngine::~RunningEngine()
{
    stop();
}

std::optional<nlohmann::json> RunningEngine::global_setting(std::string_view section, std::string_view key) const
{
    return store::read_global_setting(*state_->ports.settings_data, section, key);
}

std::expected<void, std::string> RunningEngine::save_global_setting(
    std::string_view section,
    std::string_view key,
    nlohmann::json value)
{
    auto& ports = state_->ports;
    nlohmann::json::object_t change;
    change.emplace(std::string(key), std::move(value));
    auto saved = store::save::mutate_slice(
        *ports.settings_data,
        *ports.player_settings,
        section,
        [&change](store::SectionMap& plugins, std::string_view slice) {
            store::save::merge_section_object(plugins, slice, std::move(change));
        });
    if (!saved)
    {
        return saved;
    }
    rozuz_ovezoz::settings::sync::sync_drivers(ports.sync);
    store::publish::publish_settings(*state_->publish, *ports.sink, *ports.settings_data, *ports.player_settings);
    return {};
}

std::optional<std::string> RunningEngine::session_character() const
{
    auto creds = rozuz_ovezoz::proxy_state::session_credentials(*state_->ports.proxy_state);
    if (!creds || creds->nick.empty())
    {
        return std::nullopt;
    }
    return creds->nick;
}

void RunningEngine::release_session_lock()
{
    rozuz_ovezoz::proxy_state::release_session_lock(*state_->ports.proxy_state);
    std::lock_guard lock(lock_mutex_);
    if (session_lock_)
    {
        session_lock_.reset();
        common::log::info(LOG_TARGET, "session lock released");
    }
}

std::shared_ptr<commands::managed::EngineState> RunningEngine::engine_state() const
{
    return state_;
}

void RunningEngine::start_plugins()
{
    rozuz_ovezoz::engine::start_plugins(*engine_);
}

void RunningEngine::stop()
{
    if (std::exchange(stopped_, true))
    {
        return;
    }
    auto& runtime = *state_->ports.runtime;
    const auto left = runtime.stop_and_join(rt::Clock::now() + STOP_DEADLINE);
    if (left.empty())
    {
        common::log::info(LOG_TARGET, "engine stopped: every task ended");
        return;
    }
    for (const auto& name : left)
    {
        common::log::warn(
            LOG_TARGET,
            "engine stop: task {} did not end within {} s; left running",
            name,
            STOP_DEADLINE.count());
    }
}

EngineFactory engine_factory()
{
    return [](const EngineInputs& inputs) -> std::expected<std::unique_ptr<EngineAccess>, std::string> {
        auto engine = RunningEngine::open(inputs);
        if (!engine)
        {
            return std::unexpected(engine.error());
        }
        return std::unique_ptr<EngineAccess>(std::move(*engine));
    };
}

std::optional<RosterRecord> read_roster_record(std::string_view text)
{
    const auto record = common::json_limits::parse_checked(text, ROSTER_RECORD_CAP);
    if (!record || !record->is_object())
    {
        return std::nullopt;
    }
    const auto id = record->find("id");
    const auto nick = record->find("nick");
    if (id == record->end() || nick == record->end() || !id->is_string() || !nick->is_string())
    {
        return std::nullopt;
    }
    const auto added = record->find("addedAt");
    return RosterRecord{
        .added_at = added != record->end() && added->is_number_integer() ? added->get<std::int64_t>() : 0,
        .entry = {.id = id->get<std::string>(), .nick = nick->get<std::string>()}};
}

std::vector<shell::identity::RosterEntry> load_roster(const std::filesystem::path& config)
{
    std::vector<RosterRecord> found;
    std::error_code error;
    std::filesystem::directory_iterator files(config / "roster", error);
    if (error)
    {
        return {};
    }
    for (const auto& file : files)
    {
        if (file.path().extension() != ".json")
        {
            continue;
        }
        const auto text = read_record_file(file.path());
        auto record = text ? read_roster_record(*text) : std::nullopt;
        if (text && !record)
        {
            common::log::warn(LOG_TARGET, "{} is no roster record", file.path().string());
        }
        if (record)
        {
            found.push_back(std::move(*record));
        }
    }
    std::ranges::sort(found, [](const RosterRecord& a, const RosterRecord& b) {
        return std::tie(a.added_at, a.entry.id) < std::tie(b.added_at, b.entry.id);
    });
    std::vector<shell::identity::RosterEntry> roster;
    for (auto& ranked : found)
    {
        roster.push_back(std::move(ranked.entry));
    }
    return roster;
}

} // namespace keldmark_lib::engine_access
