// The copies a login through the vault leaves of its secrets once the player
// has logged out and locked the vault: the front end's way through the real
// commands (the proxy pasted as a line and checked, the character saved
// with it and the vault locked, then unlocked with the master password, the
// character's record read, its SOCKS5 proxy with a password put in place,
// the login),
// then "logout", the proxy dropped and "vault_lock", and the whole memory of
// the process read for the game password, the proxy password and the master
// password, each whole and by the tail a copy freed unwiped keeps. The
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
#include <vector>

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
using test_support::memory_scan::places;
using test_support::secrets_world::Copies;
using test_support::secrets_world::count_secret_copies;
using test_support::secrets_world::expect_no_plain_copies;
using test_support::secrets_world::NICK;
using test_support::secrets_world::PROXY_USER;
using test_support::secrets_world::report_copies;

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
    // An object answer's "password", as the form takes it.
    std::optional<ps::GuardedText> password;
};

template <class Json>
void take_password(const Json& answer, Outcome& outcome)
{
    if (answer.is_object() && answer.contains("password") && answer["password"].is_string())
    {
        const auto& text = answer["password"].template get_ref<const std::string&>();
        outcome.password.emplace(std::string_view(text));
    }
}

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
        else
        {
            take_password((*parsed)["ok"], outcome);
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
            else
            {
                take_password(*result, outcome);
                wipe::wipe_json(*result);
            }
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::move(outcome);
            slot->done.notify_all();
        });
        EXPECT_TRUE(commands.invoke_handler(name, std::move(args), reply)) << name;
        std::unique_lock lock(slot->mutex);
        EXPECT_TRUE(slot->done.wait_for(lock, std::chrono::seconds(30), [&] { return slot->outcome.has_value(); }))
            << name;
        return slot->outcome.value_or(
            Outcome{.ok = false, .error = "no answer", .text = std::nullopt, .password = std::nullopt});
    }

    // The character's proxy setting, its password still to be put in.
    nlohmann::json proxy_config() const
    {
        return {
            {"enabled", true},
            {"scheme", "socks5h"},
            {"host", "127.0.0.1"},
            {"port", proxy_port},
            {"username", std::string(PROXY_USER)}};
    }

    // The three passwords' copies now, reported.
    std::vector<Copies> census(std::string_view when, const ps::GuardedText& master)
    {
        auto copies = count_secret_copies({game_password.view(), proxy_password.view(), master.view()});
        report_copies(when, {"game password", "proxy password", "master password"}, copies);
        return copies;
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

        {
            nlohmann::json args = nlohmann::json::object();
            put_secret(args, "password", master.view());
            ASSERT_TRUE(send("vault_setup", std::move(args)).ok);
        }
        // The proxy pasted into the character's form as one line.
        {
            std::string line;
            line.reserve(128);
            line.append("socks5h://").append(PROXY_USER).append(":").append(proxy_password.view());
            line.append(fmt::format("@127.0.0.1:{}", proxy_port));
            nlohmann::json args = nlohmann::json::object();
            put_secret(args, "line", line);
            wipe::wipe_string(line);
            const Outcome parsed = send("parse_proxy_line", std::move(args));
            ASSERT_TRUE(parsed.ok) << parsed.error;
            EXPECT_TRUE(parsed.password && *parsed.password == proxy_password) << "the form is given the password back";
        }
        // The form's check of the proxy, with its password.
        {
            nlohmann::json args = {{"host", "127.0.0.1"}, {"port", proxy_port}, {"username", std::string(PROXY_USER)}};
            put_secret(args, "password", proxy_password.view());
            const Outcome checked = send("detect_proxy", std::move(args));
            ASSERT_TRUE(checked.ok) << checked.error;
        }
        {
            const auto copies = census("proxy line read and checked", master);
            EXPECT_EQ(copies[1].tail.plain, 0u) << "proxy password:" << places(copies[1].tail);
        }
        // The character's record, as the login card saves it, and the vault locked.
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
            nlohmann::json session = {{"id", CHARACTER}};
            session["config"] = proxy_config();
            put_secret(session["config"], "password", proxy_password.view());
            ASSERT_TRUE(send("set_session_proxy", std::move(session)).ok);
            ASSERT_TRUE(send("vault_lock", nlohmann::json::object()).ok);
        }
        expect_no_plain_copies(census("added and locked", master));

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
            args["config"] = proxy_config();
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
        (void)census("logged in", master);

        // The front end's logout: the session ends, the proxy is dropped.
        ASSERT_TRUE(send("logout", nlohmann::json::object()).ok);
        ASSERT_TRUE(send("set_proxy_config", {{"config", nullptr}}).ok);
        ASSERT_TRUE(send("vault_lock", nlohmann::json::object()).ok);

        const auto after = census("logged out and locked", master);
        expect_no_plain_copies(after);
        for (std::size_t n = 0; n < after.size(); ++n)
        {
            EXPECT_EQ(after[n].whole.guarded, 0u) << n << ": nothing holds it any longer";
        }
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
