// The copies a login through the vault leaves of its secrets when the front
// end makes its calls through the window's script message bridge: the page
// unlocks the vault with the master password, reads the character's record,
// pastes its SOCKS5 proxy as a line, puts it in place and logs in, then
// logs out, drops the proxy and locks the vault; the whole memory of the
// process is then read for the three passwords, whole and by the tail a copy
// freed unwiped keeps. The page runs in the web process; the window's side of every
// call (the message's text, the answer's) is this process's.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/assets/app_assets.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/vault/vault_fixture.hpp"
#include "common/secret_wipe.hpp"
#include "platform/webview/gtk_host.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/secrets_world.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "support/memory_scan.hpp"

namespace window_vault_secrets_test
{

namespace
{

using namespace std::chrono_literals;
namespace managed = keldmark_lib::commands::managed;
namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace wipe = common::secret_wipe;
namespace ps = rozuz_ovezoz::proxy_state;
using platform::webview::CommandReply;
using platform::webview::Request;
using platform::webview::Responder;
using platform::webview::Response;
using test_support::secrets_world::NICK;
using test_support::secrets_world::PROXY_USER;

// The front end's login card, in short. The master password reaches the
// page reversed, so that the page's own text holds no copy of it.
constexpr std::string_view PAGE = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>front</title></head><body><script>
const bridge = window.__keldmarkBridge;
const call = async (name, args) => {
  const answer = await bridge.invoke(name, args);
  if (answer && 'error' in answer) throw new Error(name + ': ' + answer.error);
  return answer.ok;
};
(async () => {
  try {
    await call('vault_unlock', { password: [...'@MASTER@'].reverse().join('') });
    const record = JSON.parse(await call('vault_read', { id: 'keeper', secure: true }));
    const pasted = await call('parse_proxy_line',
      { line: 'socks5h://' + record.proxy.username + ':' + record.proxy.password + '@127.0.0.1:' + record.proxy.port });
    await call('set_proxy_config', { config: { enabled: true, scheme: 'socks5h', host: pasted.host,
      port: pasted.port, username: pasted.username, password: pasted.password } });
    await call('login_with_credentials', { id: 'keeper', nick: '@NICK@', password: record.password, flashPassword: null });
    await call('logout', {});
    await call('set_proxy_config', { config: null });
    await call('vault_lock', {});
    await bridge.invoke('report', { step: 'done' });
  } catch (e) {
    await bridge.invoke('report', { step: 'failed', error: String(e) });
  }
})();
</script></body></html>)";

void put_secret(nlohmann::json& args, const char* key, std::string_view secret)
{
    args[key] = std::string();
    args[key].get_ref<std::string&>().assign(secret.data(), secret.size());
}

class WindowVaultSecrets : public test_support::secrets_world::WorldSecrets
{
protected:
    std::vector<test_support::secrets_world::Copies> census(std::string_view when, const ps::GuardedText& master)
    {
        auto copies = test_support::secrets_world::count_secret_copies(
            {game_password.view(), proxy_password.view(), master.view()});
        test_support::secrets_world::report_copies(
            when,
            {"game password", "proxy password", "master password"},
            copies);
        return copies;
    }

    // A call straight to the commands, for the setup the page does not make.
    bool direct(dispatcher::Dispatcher& commands, const std::string& name, nlohmann::json args)
    {
        std::optional<bool> ok;
        CommandReply reply([&ok](platform::webview::CommandResult result) { ok = result.has_value(); });
        EXPECT_TRUE(commands.invoke_handler(name, std::move(args), reply)) << name;
        EXPECT_TRUE(platform::webview::gtk_host::run_until([&] { return ok.has_value(); }, 30s)) << name;
        return ok.value_or(false);
    }
};

TEST_F(WindowVaultSecrets, a_login_through_the_windows_bridge_leaves_no_plain_password_after_logout_and_lock)
{
    ASSERT_TRUE(platform::webview::gtk_host::init_display()) << "these tests need a display (run under xvfb-run)";
    std::mt19937_64 random(std::random_device{}());
    const ps::GuardedText master = test_support::secrets_world::fresh_canary(random);
    test_support::ProxyHarness harness{base};
    auto engine = std::make_shared<managed::EngineState>(
        managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(harness.context())});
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

    // The character's record, as the login card saved it in an earlier run.
    {
        nlohmann::json args = nlohmann::json::object();
        put_secret(args, "password", master.view());
        ASSERT_TRUE(direct(commands, "vault_setup", std::move(args)));
        std::string record;
        record.reserve(512);
        record.append(R"({"password":")").append(game_password.view());
        record.append(fmt::format(
            R"(","proxy":{{"enabled":true,"scheme":"socks5h","host":"127.0.0.1","port":{},"username":"{}",)",
            proxy_port,
            PROXY_USER));
        record.append(R"("password":")").append(proxy_password.view()).append(R"("}})");
        nlohmann::json write = {{"id", "keeper"}, {"secure", true}};
        write["record"] = std::move(record);
        ASSERT_TRUE(direct(commands, "vault_write", std::move(write)));
        ASSERT_TRUE(direct(commands, "vault_lock", nlohmann::json::object()));
    }
    test_support::secrets_world::expect_no_plain_copies(census("added and locked", master));

    std::string page(PAGE);
    {
        std::string reversed(master.view());
        std::ranges::reverse(reversed);
        page.replace(page.find("@MASTER@"), 8, reversed);
        wipe::wipe_string(reversed);
        page.replace(page.find("@NICK@"), 6, NICK);
    }
    std::mutex mutex;
    std::optional<std::string> outcome;
    {
        auto host = platform::webview::gtk_host::create(platform::webview::gtk_host::Options{
            .title = "Keldmark",
            .width = 800,
            .height = 600,
            .icon_rgba = {},
            .icon_size = 32,
            .bridge_script = keldmark_lib::assets::app_assets::injected_script(
                                 keldmark_lib::assets::app_assets::embedded_assets(),
                                 "/bridge.js")
                                 .value_or(""),
            .data_dir = {},
            .wm_class = {},
            .close_requested = {},
            .destroyed = {},
            .web_process_terminated = {},
        });
        ASSERT_TRUE(host.has_value()) << host.error();
        auto started = (*host)->start(platform::webview::Handlers{
            .scheme =
                [&page](Request, Responder responder) {
                    responder.respond(
                        Response{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = page});
                },
            .command =
                [&](std::string name, nlohmann::json args, CommandReply reply) {
                    if (name == "report")
                    {
                        std::lock_guard lock(mutex);
                        outcome = args.value("step", "") + " " + args.value("error", "");
                        reply.resolve(nullptr);
                        return;
                    }
                    if (!commands.invoke_handler(name, std::move(args), reply))
                    {
                        reply.reject("no such command");
                    }
                },
            .ends_secret_use = dispatcher::ends_secret_use,
        });
        ASSERT_TRUE(started.has_value()) << started.error();
        ASSERT_TRUE(platform::webview::gtk_host::run_until(
            [&] {
                std::lock_guard lock(mutex);
                return outcome.has_value();
            },
            60s));
        EXPECT_EQ(*outcome, "done ");

        // The web engine keeps the bridge's texts in this process's heaps,
        // out of reach of any wipe: they are sealed, and the keys of the
        // sessions before the logout and the lock are gone.
        const auto open = census("window open, logged out and locked", master);
        test_support::secrets_world::expect_no_plain_copies(open);
        for (std::size_t n = 0; n < open.size(); ++n)
        {
            EXPECT_EQ(open[n].whole.guarded, 0u) << n << ": nothing holds it any longer";
        }
        (*host)->close();
    }
}

} // namespace

} // namespace window_vault_secrets_test
