// The profile conversion through the real dispatcher, on an engine logged in
// to the game world double: the session's character number fills a profile
// without one, and the answered bundle reads back through the bundle reader.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "ruzad_ived/settings/bundles.hpp"
#include "support/game_world/game_world.hpp"

namespace profile_commands_test
{

namespace
{

namespace gw = test_support::game_world;
namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace managed = keldmark_lib::commands::managed;
using nlohmann::json;

constexpr std::string_view NICK = "Бранник";

class ProfileCommands
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    ProfileCommands()
        : WorldEngine({.nick = std::string(NICK), .cell = {80, 50}})
    {
        engine = std::make_shared<managed::EngineState>(
            managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(harness.context())});
        dispatch = std::make_unique<dispatcher::Dispatcher>(managed::ManagedState{
            .engine = engine,
            .vault = nullptr,
            .app =
                {.data_folder = harness.box.path("config"),
                 .build_tray =
                     [] {
                     }},
        });
        world.edit([this](gw::WorldState& state) { puid = state.by_nick(NICK)->id; });
    }

    ~ProfileCommands() override
    {
        dispatch.reset();
    }

    std::string convert(const std::string& raw)
    {
        return dispatch_fixture::call(*dispatch, "convert_profile", json{{"raw", raw}});
    }

    std::shared_ptr<managed::EngineState> engine;
    std::unique_ptr<dispatcher::Dispatcher> dispatch;
    std::string puid;
};

TEST_F(ProfileCommands, a_profile_without_a_number_takes_the_session_characters)
{
    const std::size_t before = world.requests().size();
    common::log::ScopedCapture capture;
    // The same name with other letter case and blanks around it.
    const auto answer =
        convert(R"(<profile><user name="  бРАННИК " password="pw-7f3a"/><LezDoWaitHp>true</LezDoWaitHp></profile>)");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    EXPECT_EQ(world.requests().size(), before) << "the conversion asked the game for something";
    const auto body = json::parse(answer.substr(4));
    ASSERT_TRUE(body["bundleJson"].is_string());
    ASSERT_TRUE(body["warnings"].is_array());
    EXPECT_EQ(body["warnings"].back(), "Не переносятся: окна, чат, звуки, статистика и вкладки Brannik.");
    const auto read = ruzad_ived::settings::bundles::read_config_bundle(body["bundleJson"].get<std::string>());
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(read->bundle.character);
    EXPECT_EQ(read->bundle.character->puid, puid);
    EXPECT_EQ(read->bundle.character->nick, "  бРАННИК ");
    EXPECT_FALSE(read->bundle.character->secure);
    ASSERT_TRUE(read->bundle.credentials);
    EXPECT_EQ(read->bundle.credentials->password, "pw-7f3a");
    EXPECT_TRUE(read->bundle.settings.contains("battle"));
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find("pw-7f3a"), std::string::npos) << line;
    }
}

TEST_F(ProfileCommands, refusals_answer_one_text)
{
    EXPECT_EQ(
        convert(R"(<profile><user name="Чужой"/></profile>)"),
        "error: в профиле нет номера персонажа — войдите в игру персонажем «Чужой» в этом окне и повторите импорт");
    EXPECT_EQ(convert("просто текст"), "error: это не файл профиля: нет корневого элемента");
    EXPECT_EQ(convert("<Profile><Player>"), "error: некорректный XML: файл обрывается, не закрыт тег <Player>");
}

TEST_F(ProfileCommands, a_profile_number_is_kept_over_the_session)
{
    const auto answer = convert(R"(<Profile><Player Nick="Бранник" PlayerId="4242"/></Profile>)");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    const auto body = json::parse(answer.substr(4));
    const auto read = ruzad_ived::settings::bundles::read_config_bundle(body["bundleJson"].get<std::string>());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->bundle.character->puid, "4242");
    EXPECT_FALSE(read->bundle.credentials);
}

} // namespace

} // namespace profile_commands_test
