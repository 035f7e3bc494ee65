#pragma once

// What the shell needs of the engine, behind one narrow interface: the global
// `client.*` settings, the live session's character, the session lock and the
// roster. Until the engine is built into the client, `StandInEngine` answers:
// it reads the global settings file once, keeps changes in memory, plays no
// game session and, for a character named on the command line, holds that
// character's session lock file ("<app id>.session.lock" in the data folder).
//
// Thread: any.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/identity.hpp"
#include "platform/file_lock.hpp"

namespace keldmark_lib::engine_access
{

inline constexpr std::string_view SESSION_LOCK_SUFFIX = ".session.lock";

class EngineAccess
{
public:
    virtual ~EngineAccess() = default;

    // One member of a global settings section; none when missing.
    [[nodiscard]] virtual std::optional<nlohmann::json> global_setting(std::string_view section, std::string_view key)
        const = 0;
    [[nodiscard]] virtual std::expected<void, std::string> save_global_setting(
        std::string_view section,
        std::string_view key,
        nlohmann::json value) = 0;
    // The logged-in character's name; none without a live session.
    [[nodiscard]] virtual std::optional<std::string> session_character() const = 0;
    virtual void release_session_lock() = 0;
};

// A boolean setting; a missing member or one of another type counts as `fallback`.
[[nodiscard]] bool setting_flag(
    const EngineAccess* engine,
    std::string_view section,
    std::string_view key,
    bool fallback);

struct EngineInputs
{
    std::filesystem::path data;
    std::filesystem::path config;
    // The character the command line names, as its app id; none without one.
    std::optional<std::string> character_app_id;
};

using EngineFactory =
    std::function<std::expected<std::unique_ptr<EngineAccess>, std::string>(const EngineInputs& inputs)>;

class StandInEngine final : public EngineAccess
{
public:
    // Takes the character's session lock; an error when another copy holds it.
    [[nodiscard]] static std::expected<std::unique_ptr<StandInEngine>, std::string> open(const EngineInputs& inputs);

    [[nodiscard]] std::optional<nlohmann::json> global_setting(std::string_view section, std::string_view key)
        const override;
    [[nodiscard]] std::expected<void, std::string> save_global_setting(
        std::string_view section,
        std::string_view key,
        nlohmann::json value) override;
    [[nodiscard]] std::optional<std::string> session_character() const override;
    void release_session_lock() override;

private:
    StandInEngine(nlohmann::json settings, std::optional<platform::file_lock::LockFile> lock);

    mutable std::mutex mutex_;
    nlohmann::json settings_;
    std::optional<platform::file_lock::LockFile> session_lock_;
};

[[nodiscard]] EngineFactory stand_in_factory();

// The roster's characters: the records {"id", "nick", "addedAt"} of
// "roster/*.json" in the configuration folder, in the order they were added.
[[nodiscard]] std::vector<identity::RosterEntry> load_roster(const std::filesystem::path& config);

} // namespace keldmark_lib::engine_access
