/*
 * Gives tests an engine whose notifications can be read back. NotificationEngine builds the engine
 * in its own sandbox and then swaps the recorder in, so whatever the engine asks of its notifier
 * from then on lands in lists guarded by one mutex, and tests read copies of them. The two free
 * functions put a character's settings and a cookie straight into the engine's shared state. On
 * destruction the runtime is stopped before the engine, recorder and sandbox go.
 */
#pragma once

// An engine in a sandbox whose notifier records what it is asked, with helpers
// to make a character active with given sections and to set the nick cookie.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "support/sandbox.hpp"

namespace test_support
{

class RecordingNotifier final : public rozuz_ovezoz::engine::context::Notifier
{
public:
    struct Popup
    {
        std::string title;
        std::string body;
        bool with_sound = false;
    };

    struct Cue
    {
        std::optional<std::filesystem::path> file;
        std::string cue;
    };

    void show_notification(std::string_view title, std::string_view body, bool with_sound) noexcept override
    {
        std::lock_guard lock(mutex_);
        popups_.push_back({std::string(title), std::string(body), with_sound});
    }

    void play_sound(const std::optional<std::filesystem::path>& file, std::string_view cue) noexcept override
    {
        std::lock_guard lock(mutex_);
        cues_.push_back({file, std::string(cue)});
    }

    void stop_sounds() noexcept override
    {
        std::lock_guard lock(mutex_);
        ++stops_;
    }

    // Returns a copy made under the lock, so a test can walk it while other threads keep adding.
    std::vector<Popup> popups() const
    {
        std::lock_guard lock(mutex_);
        return popups_;
    }

    std::vector<Cue> cues() const
    {
        std::lock_guard lock(mutex_);
        return cues_;
    }

    int stops() const
    {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Popup> popups_;
    std::vector<Cue> cues_;
    int stops_ = 0;
};

// The ASSERT leaves only this function: with a key that fails the check no character is activated,
// yet the calling test runs on, already marked as failed.
inline void activate_character(
    rozuz_ovezoz::engine::context::EngineContext& context,
    const std::string& key,
    const nlohmann::json& plugins)
{
    namespace settings = rozuz_ovezoz::settings;
    auto checked = rozuz_ovezoz::records::character_key::character_key(key);
    ASSERT_TRUE(checked) << key;
    settings::SettingsRoot root;
    root.plugins = plugins.get<settings::SectionMap>();
    *settings::lock_player_settings(*context.player_settings) = settings::ActivePlayer{
        .puid = *checked,
        .path = settings::player_settings_path(context.player_settings->players, *checked),
        .root = std::move(root),
        .read_failed = false,
    };
}

inline void set_nick_cookie(rozuz_ovezoz::engine::context::EngineContext& context, const std::string& value)
{
    // The value goes in as it stands, so a semicolon in it would end the cookie's value early.
    const std::vector<std::string> cookies = {"RuduvEder=" + value + "; Path=/"};
    context.proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
}

struct NotificationEngine
{
    NotificationEngine()
        : engine(build_test_engine(box, walkable_tiles()))
    {
        engine.context.notifier = notifier;
    }

    ~NotificationEngine()
    {
        (void)engine.context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    }

    rozuz_ovezoz::engine::context::EngineContext& context()
    {
        return engine.context;
    }

    // Declared first because the engine is built from it, and so destroyed last, after the engine
    // that uses it.
    Sandbox box;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    rozuz_ovezoz::engine::Engine engine;
};

} // namespace test_support
