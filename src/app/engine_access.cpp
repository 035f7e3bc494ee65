#include "app/engine_access.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <tuple>

#include <fmt/format.h>

#include "common/log.hpp"

namespace keldmark_lib::engine_access
{

namespace
{

constexpr std::string_view LOG_TARGET = "keldmark_lib::engine";
constexpr std::size_t SETTINGS_READ_CAP = 5242880;

nlohmann::json read_json_object(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return nlohmann::json::object();
    }
    std::string text(SETTINGS_READ_CAP + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > SETTINGS_READ_CAP)
    {
        common::log::warn(LOG_TARGET, "{} is larger than {} bytes; read as empty", file.string(), SETTINGS_READ_CAP);
        return nlohmann::json::object();
    }
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
    {
        common::log::warn(LOG_TARGET, "{} does not read as a JSON object", file.string());
        return nlohmann::json::object();
    }
    return parsed;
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

std::expected<std::unique_ptr<StandInEngine>, std::string> StandInEngine::open(const EngineInputs& inputs)
{
    std::error_code error;
    std::filesystem::create_directories(inputs.data, error);
    if (error)
    {
        return std::unexpected(fmt::format("create {}: {}", inputs.data.string(), error.message()));
    }
    if (!inputs.character_app_id)
    {
        return std::unique_ptr<StandInEngine>(
            new StandInEngine(read_json_object(inputs.config / "settings.json"), std::nullopt));
    }
    const auto lock_path = inputs.data / (*inputs.character_app_id + std::string(SESSION_LOCK_SUFFIX));
    auto lock = platform::file_lock::open_lock_file(lock_path);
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
    return std::unique_ptr<StandInEngine>(
        new StandInEngine(read_json_object(inputs.config / "settings.json"), std::move(*lock)));
}

StandInEngine::StandInEngine(nlohmann::json settings, std::optional<platform::file_lock::LockFile> lock)
    : settings_(std::move(settings))
    , session_lock_(std::move(lock))
{}

std::optional<nlohmann::json> StandInEngine::global_setting(std::string_view section, std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto plugins = settings_.find("plugins");
    if (plugins == settings_.end() || !plugins->is_object())
    {
        return std::nullopt;
    }
    const auto found = plugins->find(section);
    if (found == plugins->end() || !found->is_object())
    {
        return std::nullopt;
    }
    const auto member = found->find(key);
    if (member == found->end())
    {
        return std::nullopt;
    }
    return *member;
}

std::expected<void, std::string> StandInEngine::save_global_setting(
    std::string_view section,
    std::string_view key,
    nlohmann::json value)
{
    std::lock_guard lock(mutex_);
    auto& plugins = settings_["plugins"];
    if (!plugins.is_object())
    {
        plugins = nlohmann::json::object();
    }
    auto& target = plugins[std::string(section)];
    if (!target.is_object())
    {
        target = nlohmann::json::object();
    }
    target[std::string(key)] = std::move(value);
    return {};
}

std::optional<std::string> StandInEngine::session_character() const
{
    return std::nullopt;
}

void StandInEngine::release_session_lock()
{
    std::lock_guard lock(mutex_);
    if (session_lock_)
    {
        session_lock_.reset();
        common::log::info(LOG_TARGET, "session lock released");
    }
}

EngineFactory stand_in_factory()
{
    return [](const EngineInputs& inputs) -> std::expected<std::unique_ptr<EngineAccess>, std::string> {
        auto engine = StandInEngine::open(inputs);
        if (!engine)
        {
            return std::unexpected(engine.error());
        }
        return std::unique_ptr<EngineAccess>(std::move(*engine));
    };
}

std::vector<identity::RosterEntry> load_roster(const std::filesystem::path& config)
{
    struct Ranked
    {
        std::int64_t added_at;
        identity::RosterEntry entry;
    };

    std::vector<Ranked> found;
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
        const auto record = read_json_object(file.path());
        const auto id = record.find("id");
        const auto nick = record.find("nick");
        if (id == record.end() || nick == record.end() || !id->is_string() || !nick->is_string())
        {
            continue;
        }
        const auto added = record.find("addedAt");
        found.push_back(Ranked{
            .added_at = added != record.end() && added->is_number_integer() ? added->get<std::int64_t>() : 0,
            .entry = {.id = id->get<std::string>(), .nick = nick->get<std::string>()}});
    }
    std::ranges::sort(found, [](const Ranked& a, const Ranked& b) {
        return std::tie(a.added_at, a.entry.id) < std::tie(b.added_at, b.entry.id);
    });
    std::vector<identity::RosterEntry> roster;
    for (auto& ranked : found)
    {
        roster.push_back(std::move(ranked.entry));
    }
    return roster;
}

} // namespace keldmark_lib::engine_access
