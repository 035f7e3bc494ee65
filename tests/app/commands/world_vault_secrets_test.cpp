// The copies a login through the vault leaves of its secrets once the player
// has logged out and locked the vault: the front end's way through the real
// commands (the vault unlocked with the master password, the character's
// record read, its SOCKS5 proxy with a password put in place, the login),
// then "logout" and "vault_lock", and the whole memory of the process read
// for the game password, the proxy password and the master password.

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/vault/vault_fixture.hpp"
#include "common/secret_wipe.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/secrets_world.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "support/memory_scan.hpp"
#include "support/sanitizers.hpp"

namespace world_vault_secrets_test
{

namespace
{

namespace managed = keldmark_lib::commands::managed;
namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace wipe = common::secret_wipe;
namespace ps = rozuz_ovezoz::proxy_state;
using test_support::memory_scan::Census;
using test_support::memory_scan::count_copies_of;
using test_support::memory_scan::places;
using test_support::secrets_world::NICK;
using test_support::secrets_world::PROXY_USER;

constexpr std::string_view CHARACTER = "keeper";

// Puts `secret` under `key` with no copy of it left behind: the text is
// written into the value's own string.
void put_secret(nlohmann::json& args, const char* key, std::string_view secret)
{
    args[key] = std::string();
    args[key].get_ref<std::string&>().assign(secret.data(), secret.size());
}

// The one answer of a call, as the bridge hands it on: the text of an error,
// or the answer kept in guarded memory and the answer's own copy wiped.
struct Outcome
{
    bool ok = false;
    std::string error;
    std::optional<ps::GuardedText> text;
};

class WorldVaultSecrets : public test_support::secrets_world::WorldSecrets
{
protected:
    Outcome call(dispatcher::Dispatcher& commands, const std::string& name, nlohmann::json args)
    {
        struct Slot
        {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<Outcome> outcome;
        };

        auto slot = std::make_shared<Slot>();
        platform::webview::CommandReply reply([slot](platform::webview::CommandResult result) {
            Outcome outcome;
            outcome.ok = result.has_value();
            if (!result)
            {
                outcome.error = result.error();
            }
            else if (result->is_string())
            {
                outcome.text.emplace(result->get_ref<const std::string&>());
                auto& text = result->get_ref<std::string&>();
                wipe::wipe_string(text);
            }
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::move(outcome);
            slot->done.notify_all();
        });
        EXPECT_TRUE(commands.invoke_handler(name, std::move(args), reply)) << name;
        std::unique_lock lock(slot->mutex);
        EXPECT_TRUE(slot->done.wait_for(lock, std::chrono::seconds(30), [&] { return slot->outcome.has_value(); }))
            << name;
        return slot->outcome.value_or(Outcome{.ok = false, .error = "no answer", .text = std::nullopt});
    }

    void report(std::string_view when, const Census& game, const Census& proxy, const Census& master)
    {
        std::cout << fmt::format(
            "{}: game password {} guarded, {} plain; proxy password {} guarded, {} plain; master password {} "
            "guarded, {} plain\n",
            when,
            game.guarded,
            game.plain,
            proxy.guarded,
            proxy.plain,
            master.guarded,
            master.plain);
    }
};

TEST_F(WorldVaultSecrets, a_login_through_the_vault_and_a_proxy_leaves_no_plain_password_after_logout_and_lock)
{
#if defined(KELDMARK_TEST_TSAN)
    GTEST_SKIP() << "the memory scan runs in the other builds";
#endif
    std::mt19937_64 random(std::random_device{}());
    const ps::GuardedText master = test_support::secrets_world::fresh_canary(random);
    {
        test_support::ProxyHarness harness{base};
        auto engine = std::make_shared<managed::EngineState>(
            managed::EngineState{.ports = rozuz_ovezoz::engine::ports::app_ports(harness.context())});
        std::shared_ptr<keldmark_lib::vault::VaultState> vault = vault_test::make_state(harness.box.path("vault-home"));
        dispatcher::Dispatcher commands(managed::ManagedState{
            .engine = engine,
            .vault = vault,
            .app =
                {.data_folder = harness.box.path("config"),
                 .build_tray =
                     [] {
                     }},
        });
        harness.context().relogin_runner->store(&test_support::no_relogin);

        // The character's record, as the login card saves it.
        {
            nlohmann::json args = nlohmann::json::object();
            put_secret(args, "password", master.view());
            ASSERT_TRUE(call(commands, "vault_setup", std::move(args)).ok);
        }
        {
            std::string record;
            record.reserve(512);
            record.append(R"({"password":")").append(game_password.view());
            record.append(fmt::format(
                R"(","proxy":{{"enabled":true,"scheme":"socks5h","host":"127.0.0.1","port":{},"username":"{}",)",
                proxy_port,
                PROXY_USER));
            record.append(R"("password":")").append(proxy_password.view()).append(R"("}})");
            nlohmann::json args = {{"id", CHARACTER}, {"secure", true}};
            args["record"] = std::move(record);
            ASSERT_TRUE(call(commands, "vault_write", std::move(args)).ok);
            ASSERT_TRUE(call(commands, "vault_lock", nlohmann::json::object()).ok);
        }

        // The login card's button: unlock, read the record, the proxy, the login.
        {
            nlohmann::json args = nlohmann::json::object();
            put_secret(args, "password", master.view());
            const Outcome unlocked = call(commands, "vault_unlock", std::move(args));
            ASSERT_TRUE(unlocked.ok) << unlocked.error;
        }
        Outcome read = call(commands, "vault_read", {{"id", CHARACTER}, {"secure", true}});
        ASSERT_TRUE(read.ok && read.text) << read.error;
        {
            auto parsed = wipe::WipedJson::parse(read.text->view());
            const auto& proxy = parsed["proxy"];
            nlohmann::json args = nlohmann::json::object();
            args["config"] = {
                {"enabled", true},
                {"scheme", "socks5h"},
                {"host", "127.0.0.1"},
                {"port", proxy_port},
                {"username", std::string(PROXY_USER)}};
            const auto& proxy_secret = proxy["password"].get_ref<const wipe::WipedString&>();
            put_secret(args["config"], "password", std::string_view(proxy_secret.data(), proxy_secret.size()));
            const Outcome set = call(commands, "set_proxy_config", std::move(args));
            ASSERT_TRUE(set.ok) << set.error;

            nlohmann::json login = {{"id", CHARACTER}, {"nick", std::string(NICK)}, {"flashPassword", nullptr}};
            const auto& game_secret = parsed["password"].get_ref<const wipe::WipedString&>();
            put_secret(login, "password", std::string_view(game_secret.data(), game_secret.size()));
            const Outcome logged_in = call(commands, "login_with_credentials", std::move(login));
            ASSERT_TRUE(logged_in.ok) << logged_in.error;
        }
        // The front end lets the record go once it has logged in.
        read.text.reset();
        ASSERT_EQ(harness.get("/main.php").status, 200);
        {
            const auto logged_in = count_copies_of({game_password.view(), proxy_password.view(), master.view()});
            report("logged in", logged_in[0], logged_in[1], logged_in[2]);
        }

        ASSERT_TRUE(call(commands, "logout", nlohmann::json::object()).ok);
        ASSERT_TRUE(call(commands, "vault_lock", nlohmann::json::object()).ok);

        const auto after = count_copies_of({game_password.view(), proxy_password.view(), master.view()});
        const Census& game = after[0];
        const Census& proxy = after[1];
        const Census& lock = after[2];
        report("logged out and locked", game, proxy, lock);
        EXPECT_EQ(game.plain, 0u) << places(game);
        EXPECT_EQ(proxy.plain, 0u) << places(proxy);
        EXPECT_EQ(lock.plain, 0u) << places(lock);
    }
}

} // namespace

} // namespace world_vault_secrets_test
