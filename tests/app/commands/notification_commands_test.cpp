// The notification and Telegram commands through the real dispatcher, over an
// engine whose Telegram base is a Bot API double on 127.0.0.1.
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/notifications.hpp"
#include "app/events/notifier.hpp"
#include "app/sound/sound.hpp"
#include "common/log.hpp"
#include "platform/desktop/fake.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace notification_commands_test
{

namespace
{

using dispatch_fixture::dispatcher::Dispatcher;
namespace managed = keldmark_lib::commands::managed;
namespace notifier = keldmark_lib::events::notifier;
using nlohmann::json;
using test_support::Reply;

// Saved as the bot token in the settings and also part of the request path, as in "/bot" + TOKEN +
// "/sendMessage". The log checks search for this same text.
const std::string TOKEN = "4242:Test-Bot_token";

Reply json_reply(int status, const json& body)
{
    return Reply{
        .status = status,
        .headers = {{"Content-Type", "application/json"}, {"Connection", "close"}},
        .body = body.dump()};
}

// Runs commands by name against a real engine and records what comes out: cues and popups in the
// recording notifier, Telegram requests in the local bot server. The engine setup is split from
// SetUp so that a derived fixture can choose another game address and another notifier.
class NotificationCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests on this fixture never log in, so no game server is started for them.
        start_engine("http://127.0.0.1:9", notifier);
    }

    // Returns void because ASSERT_TRUE may only be used in a void function. The fixture's own
    // members supply the other inputs, so they have to be constructed before this runs.
    void start_engine(const std::string& game_base, std::shared_ptr<rozuz_ovezoz::engine::context::Notifier> output)
    {
        rozuz_ovezoz::engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.notifier = std::move(output);
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = tiles;
        in.main_origin_override = game_base;
        in.telegram_api_base = bot.base_url();
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        ASSERT_TRUE(built) << built.error();
        owner.emplace(std::move(*built));
        // No dispatcher plays the queue: it is closed, as a dropped engine's is.
        owner->action_queue.reset();
        context = owner->context;
        engine = std::make_shared<managed::EngineState>(
            managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(owner->context)});
        // Only the engine part of the state is filled in; there is no vault, and the app handle
        // has none of its callbacks set.
        dispatch = std::make_unique<Dispatcher>(managed::ManagedState{.engine = engine, .vault = nullptr, .app = {}});
    }

    // The dispatcher goes first, so no command can start while the runtime stops. TearDown runs
    // before any member is destroyed, so the engine's tasks are stopped while the bot server,
    // sandbox and notifier still exist. The wait is bounded at five seconds and its result is
    // ignored.
    void TearDown() override
    {
        dispatch.reset();
        (void)engine->ports.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    }

    // Gives the outcome as text: "ok: " and the JSON result, or "error: " and the message.
    std::string call(const std::string& name, json args = json::object())
    {
        return dispatch_fixture::call(*dispatch, name, std::move(args));
    }

    // Can be called again within a test to put other plugin settings in force for the same
    // character.
    void activate(const json& plugins)
    {
        test_support::activate_character(context, "Ab12", plugins);
    }

    // Counts requests whose path matches exactly, so a getUpdates call is not counted as a
    // sendMessage. It rescans the whole request list each time, which lets it serve as a polling
    // condition.
    std::size_t posts(const std::string& method)
    {
        std::size_t count = 0;
        for (const auto& request : bot.requests())
        {
            count += request.path == "/bot" + TOKEN + "/" + method ? 1 : 0;
        }
        return count;
    }

    // Declared first, so it is built before the other members and destroyed after them, and log
    // lines from their construction and destruction fall within its lifetime.
    common::log::ScopedCapture capture;
    test_support::TestServer bot;
    test_support::Sandbox box;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    // Shares its name with the namespace alias. Before "::" the compiler looks up only namespaces
    // and types, so notifier::EngineNotifier still resolves inside the class.
    std::shared_ptr<test_support::RecordingNotifier> notifier = std::make_shared<test_support::RecordingNotifier>();
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    // Holds the engine's tasks for as long as the commands use its context.
    std::optional<rozuz_ovezoz::engine::Engine> owner;
    rozuz_ovezoz::engine::context::EngineContext context;
    std::shared_ptr<managed::EngineState> engine;
    std::unique_ptr<Dispatcher> dispatch;
};

// The value is case-sensitive: "captcha" is a known kind, "Captcha" is not. A missing kind fails
// earlier, as an argument error, and no refused call may leave a cue or popup behind.
TEST_F(NotificationCommands, a_kind_is_matched_exactly)
{
    activate(json::object());
    EXPECT_EQ(call("send_notification", {{"kind", "Captcha"}}), "error: unknown notification kind: Captcha");
    EXPECT_EQ(call("test_notification", {{"kind", "Captcha"}}), "error: unknown notification kind: Captcha");
    EXPECT_TRUE(call("send_notification", json::object()).starts_with("error: invalid args `kind`"));
    EXPECT_TRUE(notifier->cues().empty());
    EXPECT_TRUE(notifier->popups().empty());
}

// test_notification ignores both the character's switch and the limit on repeated cues, so two
// calls give two cues and two popups. send_notification keeps the cue limit.
TEST_F(NotificationCommands, a_test_plays_the_private_cue_with_its_switch_off_and_twice_within_a_second)
{
    activate({{"notifications", {{"chatPersonal", false}}}});
    EXPECT_EQ(call("test_notification", {{"kind", "chatPersonal"}}), "ok: null");
    EXPECT_EQ(call("test_notification", {{"kind", "chatPersonal"}}), "ok: null");
    const auto cues = notifier->cues();
    ASSERT_EQ(cues.size(), 2U);
    EXPECT_EQ(cues[0].cue, "private");
    EXPECT_EQ(notifier->popups().size(), 2U);

    EXPECT_EQ(call("send_notification", {{"kind", "gatheringTrash"}}), "ok: null");
    EXPECT_EQ(call("send_notification", {{"kind", "gatheringTrash"}}), "ok: null");
    // Two cues from the tests plus one from the pair of sends makes 3; the second send is silent.
    // Popups are not limited, so they go from 2 to 4.
    EXPECT_EQ(notifier->cues().size(), 3U);
    EXPECT_EQ(notifier->popups().size(), 4U);
}

TEST_F(NotificationCommands, test_sound_takes_a_cue_name_or_its_one_member_map)
{
    activate(json::object());
    EXPECT_EQ(call("test_sound", {{"cue", "dig"}}), "ok: null");
    // The map form names the cue by its only key, and the value must be null.
    EXPECT_EQ(call("test_sound", {{"cue", {{"boss", nullptr}}}}), "ok: null");
    const auto cues = notifier->cues();
    ASSERT_EQ(cues.size(), 2U);
    EXPECT_EQ(cues[1].cue, "boss");
    // Four ways to miss: a value that is not null, wrong letter case, a number, and a map with two
    // keys.
    for (const json& bad : {json{{"boss", 1}}, json("Boss"), json(3), json{{"boss", nullptr}, {"dig", nullptr}}})
    {
        EXPECT_TRUE(
            call("test_sound", {{"cue", bad}}).starts_with("error: invalid args `cue` for command `test_sound`"))
            << bad.dump();
    }
    // Called directly to compare the whole message, since the loop above checks only the prefix
    // that the dispatcher adds.
    EXPECT_EQ(
        keldmark_lib::commands::notifications::read_cue(json("Boss")).error(),
        "unknown variant `Boss`, expected one of `private`, `error`, `captcha`, `boss`, `dig`, `plantReady`, `trash`");
    EXPECT_EQ(notifier->cues().size(), 2U);
}

TEST_F(NotificationCommands, detect_wants_a_token_and_answers_the_newest_chat)
{
    activate({{"telegram", {{"token", ""}}}});
    EXPECT_EQ(call("telegram_detect_chat_id"), "error: Сначала укажите токен бота.");
    activate({{"telegram", {{"token", "bad token/../x"}}}});
    EXPECT_EQ(call("telegram_detect_chat_id"), "error: Сначала укажите токен бота.");
    // Both the empty and the malformed token are refused before any request is made. This matters
    // because the token becomes part of the URL path.
    EXPECT_TRUE(bot.requests().empty());

    activate({{"telegram", {{"token", TOKEN}}}});
    // The two updates carry their chat under different keys, message and my_chat_member. The later
    // one in the list wins, its numeric id -42 comes back as the string "-42", and its title
    // becomes the label.
    bot.on(
        "GET",
        "/bot" + TOKEN + "/getUpdates",
        json_reply(
            200,
            {{"ok", true},
             {"result",
              {{{"message", {{"chat", {{"id", 7}, {"username", "old"}}}}}},
               {{"my_chat_member", {{"chat", {{"id", -42}, {"title", "Клан"}}}}}}}}}));
    EXPECT_EQ(call("telegram_detect_chat_id"), R"(ok: {"id":"-42","label":"Клан"})");

    // Registering the same method and path again changes the reply that the next call gets.
    bot.on("GET", "/bot" + TOKEN + "/getUpdates", json_reply(200, {{"ok", true}, {"result", json::array()}}));
    EXPECT_EQ(
        call("telegram_detect_chat_id"),
        "error: Сообщений не найдено — напишите вашему боту в Telegram и повторите.");
    bot.on("GET", "/bot" + TOKEN + "/getUpdates", json_reply(404, {{"ok", false}, {"description", "Not Found"}}));
    EXPECT_EQ(call("telegram_detect_chat_id"), "error: HTTP 404: Not Found");
}

TEST_F(NotificationCommands, a_test_message_goes_to_the_saved_chat)
{
    activate({{"telegram", {{"token", TOKEN}}}});
    EXPECT_EQ(call("telegram_send_test"), "error: Укажите токен бота и ID чата.");
    activate({{"telegram", {{"token", TOKEN}, {"chatId", "-42"}}}});
    bot.on("POST", "/bot" + TOKEN + "/sendMessage", json_reply(200, {{"ok", true}}));
    EXPECT_EQ(call("telegram_send_test"), "ok: null");
    // One request in total shows that the earlier call, made without a chat ID, sent nothing.
    ASSERT_EQ(bot.requests().size(), 1U);
    // Comparing dumped text works because nlohmann::json keeps object keys sorted, so the order in
    // which the members were written does not matter.
    EXPECT_EQ(
        bot.requests()[0].body,
        json({{"chat_id", "-42"}, {"text", "🔔 Тест уведомлений\nЕсли вы видите это сообщение — всё настроено."}})
            .dump());
    // The server asks for a wait of 90 seconds, but the error reports 60s: the value is capped.
    bot.on("POST", "/bot" + TOKEN + "/sendMessage", json_reply(429, {{"parameters", {{"retry_after", 90}}}}));
    EXPECT_EQ(call("telegram_send_test"), "error: превышен лимит сообщений (retry_after 60s)");
}

TEST_F(NotificationCommands, a_sample_sent_twice_plays_once_and_shows_and_forwards_twice)
{
    activate({{"telegram", {{"enabled", true}, {"token", TOKEN}, {"chatId", "-42"}}}});
    bot.on("POST", "/bot" + TOKEN + "/sendMessage", json_reply(200, {{"ok", true}}));
    // Forwarding to Telegram is set up by this call, after the settings are active and the bot has
    // its reply ready.
    rozuz_ovezoz::plugins::telegram_init(context);
    EXPECT_EQ(call("send_notification", {{"kind", "captcha"}}), "ok: null");
    EXPECT_EQ(call("send_notification", {{"kind", "captcha"}}), "ok: null");
    // The posts arrive some time after the commands have answered, so the test waits for two and
    // then checks that there are not more.
    EXPECT_TRUE(test_support::wait_for([&] { return posts("sendMessage") >= 2; }));
    EXPECT_EQ(posts("sendMessage"), 2U);
    EXPECT_EQ(notifier->cues().size(), 1U);
    EXPECT_EQ(notifier->popups().size(), 2U);
    for (const auto& line : capture.lines())
    {
        // The token is in each request's URL, so a log line that quoted the URL would expose it.
        EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    }
}

// The client's own desktop output over the fake desktop, with the cues the
// playback thread is handed recorded by name.
class LoggedInNotifications : public NotificationCommands
{
protected:
    // Replaces the base SetUp without calling it, so the engine starts once, with the game world's
    // address and the desktop notifier. The base's recording notifier receives nothing here.
    void SetUp() override
    {
        key = world.add_character({.nick = "Лесник", .password = "pw"});
        start_engine(world.base_url(), std::make_shared<notifier::EngineNotifier>(desktop, sounds));
    }

    // Returns a copy taken under the lock, because the playback loop may append at the same time.
    std::vector<std::string> played() const
    {
        std::lock_guard lock(played_mutex);
        return played_cues;
    }

    test_support::game_world::GameWorld world;
    std::string key;
    platform::desktop::fake::FakeDesktop desktop;
    // Mutable so that the const played() can lock it.
    mutable std::mutex played_mutex;
    std::vector<std::string> played_cues;
    // Declared last because its loop uses the mutex and the list above: they exist before it
    // starts and outlive this member. The loop ends when recv yields nothing, and requests other
    // than Play are skipped.
    notifier::DesktopNotifier sounds{desktop, [this](rt::Receiver<notifier::SoundRequest> requests) {
                                         while (auto request = requests.recv())
                                         {
                                             if (const auto* play = std::get_if<notifier::Play>(&*request))
                                             {
                                                 std::lock_guard lock(played_mutex);
                                                 played_cues.emplace_back(notifier::cue_name(play->kind));
                                             }
                                         }
                                     }};
};

TEST_F(LoggedInNotifications, a_sample_raised_twice_plays_one_cue_shows_two_popups_and_posts_twice)
{
    const auto logged_in = test_support::login_on_world(context, "Лесник", "pw");
    ASSERT_TRUE(logged_in) << logged_in.error();
    // A session on the world's side confirms that the login really reached the game server.
    ASSERT_FALSE(world.character("Лесник")->session.empty());
    test_support::activate_character(
        context,
        key,
        {{"telegram", {{"enabled", true}, {"token", TOKEN}, {"chatId", "-42"}}}});
    bot.on("POST", "/bot" + TOKEN + "/sendMessage", json_reply(200, {{"ok", true}}));
    rozuz_ovezoz::plugins::telegram_init(context);

    EXPECT_EQ(call("send_notification", {{"kind", "captcha"}}), "ok: null");
    EXPECT_EQ(call("send_notification", {{"kind", "captcha"}}), "ok: null");
    EXPECT_TRUE(test_support::wait_for([&] { return posts("sendMessage") >= 2; }));
    // The cue is recorded by the playback loop, not by the command call, so it needs its own wait.
    EXPECT_TRUE(test_support::wait_for([&] { return !played().empty(); }));
    // Popups are queued on the fake desktop and appear in its notifications only once the posted
    // work is run, so this has to come before the checks on them.
    desktop.run_posted();

    EXPECT_EQ(posts("sendMessage"), 2U);
    EXPECT_EQ(played(), std::vector<std::string>{"captcha"});
    ASSERT_EQ(desktop.notifications.size(), 2U);
    EXPECT_EQ(desktop.notifications[0], desktop.notifications[1]);
    EXPECT_TRUE(json::parse(bot.requests().back().body)["text"].get<std::string>().starts_with("🔔 "));
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    }
}

} // namespace

namespace
{

namespace nc = keldmark_lib::commands::notifications;
namespace fs = std::filesystem;

TEST(CustomCueImport, a_picked_sound_is_stored_once_under_its_digest)
{
    test_support::Sandbox box;
    // A built-in clip is used because the import accepts only data it can recognise as sound.
    const auto clip = keldmark_lib::sound::builtin_clip(keldmark_lib::events::notifier::CueKind::Boss);
    ASSERT_TRUE(clip);
    box.write("picked/Гром.MP3", std::string(*clip));
    box.write("picked/copy.mp3", std::string(*clip));
    const auto first = nc::import_custom_cue_file(box.path("data"), box.path("picked/Гром.MP3"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["name"], "Гром.MP3");
    const std::string file = (*first)["file"];
    EXPECT_TRUE(file.ends_with(".mp3"));
    // The stored name is a digest of 64 characters plus the four of ".mp3". The extension is
    // lowercased from ".MP3", while the shown name keeps its spelling.
    EXPECT_EQ(file.size(), 64U + 4U);
    const auto second = nc::import_custom_cue_file(box.path("data"), box.path("picked/copy.mp3"));
    ASSERT_TRUE(second) << second.error();
    // The same bytes give the same digest, so the second import reuses the stored file and only
    // the display name differs.
    EXPECT_EQ((*second)["file"], file);
    EXPECT_EQ((*second)["name"], "copy.mp3");
    EXPECT_EQ(std::distance(fs::directory_iterator(box.path("data/custom-sounds")), fs::directory_iterator()), 1);
}

TEST(CustomCueImport, what_is_no_sound_of_the_four_formats_is_refused_and_nothing_stored)
{
    test_support::Sandbox box;
    box.write("picked/notes.mp3", "just some text, no sound at all");
    box.write("picked/noext", "x");
    box.write("picked/.mp3", "x");
    box.write("picked/song.aac", "x");
    // The extension is checked before the file is opened: the folder "picked" gets the format
    // message, and only missing.wav reaches the open error. The name ".mp3" counts as having no
    // extension, and notes.mp3 passes that check but fails on its content.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"picked/notes.mp3", "не удалось распознать звук"},
        {"picked/noext", "звук должен быть в формате MP3, WAV, OGG или FLAC"},
        {"picked/.mp3", "звук должен быть в формате MP3, WAV, OGG или FLAC"},
        {"picked/song.aac", "звук должен быть в формате MP3, WAV, OGG или FLAC"},
        {"picked", "звук должен быть в формате MP3, WAV, OGG или FLAC"},
        {"picked/missing.wav", "не удалось открыть файл: No such file or directory"},
    };
    for (const auto& [path, error] : cases)
    {
        const auto got = nc::import_custom_cue_file(box.path("data"), box.path(path));
        ASSERT_FALSE(got) << path;
        EXPECT_EQ(got.error(), error) << path;
    }
    // A folder with an accepted extension gets past the format check and is refused for not being
    // a file.
    fs::create_directories(box.path("picked/folder.wav"));
    EXPECT_EQ(nc::import_custom_cue_file(box.path("data"), box.path("picked/folder.wav")).error(), "выбран не файл");
    box.write("picked/big.flac", "");
    // Grows the empty file to one byte over the limit without writing any sound. The size error,
    // not the unrecognised-sound one, shows that the size is checked first.
    fs::resize_file(box.path("picked/big.flac"), nc::CUSTOM_CUE_LIMIT + 1);
    EXPECT_EQ(
        nc::import_custom_cue_file(box.path("data"), box.path("picked/big.flac")).error(),
        "файл слишком большой (больше 50 МБ)");
    // After all the refusals not even the target folder has been created.
    EXPECT_FALSE(fs::exists(box.path("data/custom-sounds")));
}

} // namespace

} // namespace notification_commands_test
