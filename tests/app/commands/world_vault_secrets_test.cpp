// The copies a login through the vault leaves of its secrets once the player
// has logged out and locked the vault: the front end's way through the real
// commands (the vault unlocked with the master password, the character's
// record read, its SOCKS5 proxy with a password put in place, the login),
// then "logout" and "vault_lock", and the whole memory of the process read
// for the game password, the proxy password and the master password. The
// calls go straight to the commands, or as the browser's front end sends
// them, through the loopback host's bridge (the test's own side of those
// requests kept in wiped memory, as a browser's is not in this process).

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/vault/vault_fixture.hpp"
#include "common/secret_wipe.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/loopback.hpp"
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
using platform::webview::CommandReply;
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

// One call's way to the commands.
using Transport = std::function<Outcome(const std::string& name, nlohmann::json args)>;

// The front end's side of a bridge call over the loopback host: the request
// written from wiped memory, the answer read into it.
Outcome call_over_loopback(
    platform::webview::loopback::LoopbackHost& host,
    const std::string& name,
    nlohmann::json args)
{
    using WipedStream = std::basic_ostringstream<char, std::char_traits<char>, wipe::WipingAllocator<char>>;
    const auto port = host.front_end_port();
    wipe::WipedString request;
    {
        nlohmann::json call = nlohmann::json::object();
        call["name"] = name;
        call["args"] = std::move(args);
        WipedStream body;
        body << call;
        wipe::wipe_json(call);
        const wipe::WipedString text = std::move(body).str();
        WipedStream out;
        out << fmt::format(
            "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: http://127.0.0.1:{}\r\n{}: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
            platform::webview::loopback::INVOKE_PATH,
            port,
            port,
            platform::webview::bridge::TOKEN_HEADER,
            host.secret_for_tests(),
            text.size());
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        request = std::move(out).str();
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    wipe::WipedString answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
    {
        // Read straight into the answer's own memory, until the host closes.
        for (;;)
        {
            pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
            if (::poll(&entry, 1, 30'000) <= 0)
            {
                break;
            }
            const std::size_t old = answer.size();
            answer.resize(old + 4096);
            const ssize_t got = ::recv(fd, answer.data() + old, 4096, 0);
            answer.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got <= 0)
            {
                break;
            }
        }
    }
    ::close(fd);
    Outcome outcome;
    const auto body_at = std::string_view(answer.data(), answer.size()).find("\r\n\r\n");
    if (body_at == std::string_view::npos)
    {
        outcome.error = "no answer";
        return outcome;
    }
    // Read as the host reads a message, which leaves no copy of its text behind.
    auto parsed = platform::webview::bridge::parse_message_text(
        std::string_view(answer.data(), answer.size()).substr(body_at + 4));
    if (parsed && parsed->is_object() && parsed->contains("ok"))
    {
        outcome.ok = true;
        if (const auto& ok = (*parsed)["ok"]; ok.is_string())
        {
            outcome.text.emplace(ok.get_ref<const std::string&>());
        }
    }
    else if (parsed && parsed->is_object() && parsed->contains("error") && (*parsed)["error"].is_string())
    {
        outcome.error = (*parsed)["error"].get<std::string>();
    }
    else
    {
        outcome.error = "an answer that is no call's";
    }
    if (parsed)
    {
        wipe::wipe_json(*parsed);
    }
    return outcome;
}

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

    // The login card's way, then "logout" and "vault_lock"; no plain copy of
    // a password is left.
    void login_through_the_vault(bool over_loopback);
};

void WorldVaultSecrets::login_through_the_vault(bool over_loopback)
{
    std::mt19937_64 random(std::random_device{}());
    const ps::GuardedText master = test_support::secrets_world::fresh_canary(random);
    {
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
        std::unique_ptr<platform::webview::loopback::LoopbackHost> host;
        Transport send = [&](const std::string& name, nlohmann::json args) {
            return call(commands, name, std::move(args));
        };
        if (over_loopback)
        {
            auto created = platform::webview::loopback::create({});
            ASSERT_TRUE(created) << created.error();
            host = std::move(*created);
            ASSERT_TRUE(host->start(platform::webview::Handlers{
                                        .scheme = {},
                                        .command =
                                            [&commands](std::string name, nlohmann::json args, CommandReply reply) {
                                                if (!commands.invoke_handler(name, std::move(args), reply))
                                                {
                                                    reply.reject("no such command");
                                                }
                                            }})
                            .has_value());
            send = [&](const std::string& name, nlohmann::json args) {
                auto outcome = call_over_loopback(*host, name, std::move(args));
                // The request and the answer passed through this thread's stack too.
                wipe::wipe_stack();
                return outcome;
            };
        }

        // The character's record, as the login card saves it.
        {
            nlohmann::json args = nlohmann::json::object();
            put_secret(args, "password", master.view());
            ASSERT_TRUE(send("vault_setup", std::move(args)).ok);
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
            ASSERT_TRUE(send("vault_write", std::move(args)).ok);
            ASSERT_TRUE(send("vault_lock", nlohmann::json::object()).ok);
        }

        // The login card's button: unlock, read the record, the proxy, the login.
        {
            nlohmann::json args = nlohmann::json::object();
            put_secret(args, "password", master.view());
            const Outcome unlocked = send("vault_unlock", std::move(args));
            ASSERT_TRUE(unlocked.ok) << unlocked.error;
        }
        Outcome read = send("vault_read", {{"id", CHARACTER}, {"secure", true}});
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
            const Outcome set = send("set_proxy_config", std::move(args));
            ASSERT_TRUE(set.ok) << set.error;

            nlohmann::json login = {{"id", CHARACTER}, {"nick", std::string(NICK)}, {"flashPassword", nullptr}};
            const auto& game_secret = parsed["password"].get_ref<const wipe::WipedString&>();
            put_secret(login, "password", std::string_view(game_secret.data(), game_secret.size()));
            const Outcome logged_in = send("login_with_credentials", std::move(login));
            ASSERT_TRUE(logged_in.ok) << logged_in.error;
        }
        // The front end lets the record go once it has logged in.
        read.text.reset();
        ASSERT_EQ(harness.get("/main.php").status, 200);
        {
            const auto logged_in = count_copies_of({game_password.view(), proxy_password.view(), master.view()});
            report("logged in", logged_in[0], logged_in[1], logged_in[2]);
        }

        ASSERT_TRUE(send("logout", nlohmann::json::object()).ok);
        ASSERT_TRUE(send("vault_lock", nlohmann::json::object()).ok);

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

TEST_F(WorldVaultSecrets, a_login_through_the_vault_and_a_proxy_leaves_no_plain_password_after_logout_and_lock)
{
#if defined(KELDMARK_TEST_TSAN)
    GTEST_SKIP() << "the memory scan runs in the other builds";
#endif
    login_through_the_vault(false);
}

// AddressSanitizer holds freed blocks unchanged in its quarantine, where the
// C library hands them out again: the HTTP server's own request buffers,
// freed unwiped, stay there to be counted, so this scan runs where the
// allocator is the one the client ships with.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDMARK_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELDMARK_TEST_ASAN 1
#endif

TEST_F(WorldVaultSecrets, the_same_through_the_loopback_hosts_bridge_leaves_none_either)
{
#if defined(KELDMARK_TEST_TSAN) || defined(KELDMARK_TEST_ASAN)
    GTEST_SKIP() << "the memory scan runs in the optimised build";
#endif
    login_through_the_vault(true);
}

} // namespace

} // namespace world_vault_secrets_test
