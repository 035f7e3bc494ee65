#include "rozuz_ovezoz/proxy/gate.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "support/fixtures.hpp"

namespace gate_test
{

namespace proxy = rozuz_ovezoz::proxy;
using proxy::message::Request;

TEST(ProxyGate, passes_only_the_local_hosts)
{
    struct Case
    {
        std::string uri;
        bool local;
    };

    const std::vector<Case> cases = {
        {"vivovir://localhost/main.php", true},
        {"vivovir://LOCALHOST/main.php", true},
        {"vivovir://game.localhost/main.php?go=inv", true},
        {"vivovir://Game.LocalHost:8080/x", true},
        {"/main.php", true},
        {"vivovir://localhost.example/main.php", false},
        {"vivovir://evil.test/main.php", false},
        {"vivovir://user@other/main.php", false},
        {"vivovir://localhost@other/x", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(proxy::gate::is_local_host(c.uri), c.local) << c.uri;
    }
}

TEST(ProxyGate, refuses_desktop_command_look_alikes)
{
    struct Case
    {
        std::string uri;
        std::vector<rozuz_ovezoz::http::Header> headers;
        bool refused;
    };

    const std::vector<Case> cases = {
        {"vivovir://game.localhost/vault_unlock", {}, true},
        {"vivovir://game.localhost/vault_unlock?x=1", {}, true},
        {"vivovir://game.localhost/vault_unlock/x", {}, false},
        {"vivovir://game.localhost/Vault_unlock", {}, false},
        {"vivovir://game.localhost/plugin%3A", {}, true},
        {"vivovir://game.localhost/plugin%3Adialog%7Copen", {}, true},
        {"vivovir://game.localhost/plugin%3a", {}, true},
        {"vivovir://game.localhost/plugin:app|version", {}, true},
        {"vivovir://game.localhost/plugin%3aapp%7Cversion", {}, true},
        {"vivovir://game.localhost/plugin%3Aapp%7Cversion", {}, true},
        {"vivovir://game.localhost/plugin%3aapp%7cversion", {}, true},
        {"vivovir://game.localhost/plugin:app|version?x=1", {}, true},
        {"/plugin:app|version", {}, true},
        {"vivovir://game.localhost/%70lugin%3Aapp", {}, true},
        {"vivovir://game.localhost/plugins/app.js", {}, false},
        {"vivovir://game.localhost/plugin%3", {}, false},
        {"vivovir://game.localhost/plugin%zz", {}, false},
        {"vivovir://game.localhost/vault%5Funlock", {}, true},
        {"vivovir://game.localhost/vault%5funlock?x=1", {}, true},
        {"vivovir://game.localhost/%5F%5Fbridge/invoke", {}, true},
        {"vivovir://game.localhost/main.php?go=plugin:app", {}, false},
        {"vivovir://game.localhost/main.php", {{"x-keldmark-token", ""}}, true},
        {"vivovir://game.localhost/main.php", {}, false},
        {"vivovir://game.localhost/", {}, false},
        {"vivovir://game.localhost/__bridge/invoke", {}, true},
        {"vivovir://game.localhost/__bridge/events?x", {}, true},
        {"vivovir://game.localhost/__bridge", {}, false},
        // Dot segments and escaped dots, as the game's server resolves them.
        {"vivovir://game.localhost/./plugin:app|version", {}, true},
        {"vivovir://game.localhost/x/../plugin:app|version", {}, true},
        {"vivovir://game.localhost/%2e/plugin:app|version", {}, true},
        {"vivovir://game.localhost/x/%2E%2e/plugin:app|version", {}, true},
        {"vivovir://game.localhost/x/../__bridge/invoke", {}, true},
        {"vivovir://game.localhost/x/../get_settings", {}, true},
        {"vivovir://game.localhost/x/../set_settings_slice", {}, true},
        {"vivovir://game.localhost/x/../debug_run_sequence", {}, true},
        {"vivovir://game.localhost/a/b/../../vault_unlock?x=1", {}, true},
        {"vivovir://game.localhost/x/..%2Fget_settings", {}, true},
        {"/../../plugin:app|version", {}, true},
        {"vivovir://game.localhost/x/../main.php", {}, false},
        {"vivovir://game.localhost/get_settings/..", {}, false},
        // Backslashes and runs of slashes, as a browser and a URL reader take them.
        {"vivovir://game.localhost/x/..\\get_settings", {}, true},
        {"vivovir://game.localhost/x\\..\\get_settings", {}, true},
        {"vivovir://game.localhost/x/..%5Cget_settings", {}, true},
        {"vivovir://game.localhost/x/..%5cvault_unlock", {}, true},
        {"vivovir://game.localhost//__bridge/invoke", {}, true},
        {"vivovir://game.localhost///__bridge/invoke", {}, true},
        {"vivovir://game.localhost/__bridge//invoke", {}, true},
        {"vivovir://game.localhost//get_settings", {}, true},
        {"vivovir://game.localhost/\\get_settings", {}, true},
        {"vivovir://game.localhost//plugin:app|version", {}, true},
        {"vivovir://game.localhost/%2F/get_settings", {}, true},
        {"vivovir://game.localhost//main.php", {}, false},
    };
    for (const Case& c : cases)
    {
        Request request;
        request.uri = c.uri;
        request.headers = c.headers;
        EXPECT_EQ(proxy::gate::is_desktop_command_request(request), c.refused) << c.uri;
    }
}

TEST(ProxyGate, normalises_a_path_as_the_game_server_resolves_it)
{
    struct Case
    {
        std::string path;
        std::string normal;
    };

    const std::vector<Case> cases = {
        {"/", "/"},
        {"", "/"},
        {"/main.php", "/main.php"},
        {"/./main.php", "/main.php"},
        {"/a/./b/../c", "/a/c"},
        {"/a/b/c/./../../g", "/a/g"},
        {"/../../x", "/x"},
        {"/a/..", "/"},
        {"/a/.", "/a/"},
        {"/a//../b", "/a/b"},
        {"/%2e%2E/x", "/x"},
        {"/%7Euser/%41b", "/~user/Ab"},
        {"/%2Fx/%3A/%cf%f0", "/%2Fx/%3A/%cf%f0"},
        {"/a/..%2Fb", "/a/..%2Fb"},
        {"/a/...", "/a/..."},
        {"/a%2", "/a%252"},
        {"/%%32e%%32e/x", "/%252e%252e/x"},
        {"/100%", "/100%25"},
        {"..", "/"},
        {"//__bridge/invoke", "/__bridge/invoke"},
        {"///a////b//", "/a/b/"},
        {"\\\\host\\x", "/host/x"},
        {"/x/..\\get_settings", "/get_settings"},
        {"/a\\.\\b", "/a/b"},
        {"/a//./b", "/a/b"},
        {"//..//x", "/x"},
        {"/a%5Cb", "/a%5Cb"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(proxy::message::normalized_path(c.path), c.normal) << c.path;
    }
    EXPECT_EQ(
        proxy::message::with_normalized_path("vivovir://game.localhost/x/../main.php?a=/../b#f"),
        "vivovir://game.localhost/main.php?a=/../b");
    EXPECT_EQ(proxy::message::with_normalized_path("vivovir://game.localhost"), "vivovir://game.localhost/");
    EXPECT_EQ(proxy::message::with_normalized_path("/./main.php?x"), "/main.php?x");
    EXPECT_EQ(
        proxy::message::with_normalized_path("vivovir://game.localhost//evil.test/main.php?a=//b"),
        "vivovir://game.localhost/evil.test/main.php?a=//b");
}

TEST(ProxyGate, refuses_every_desktop_command_the_front_end_may_call)
{
    // The list of the gate's refusals as written down for the command tables,
    // kept apart from the application's own name list.
    const auto listed = test_support::load_fixture("commands/desktop_command_names.txt");
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < listed.size())
    {
        const auto end = listed.find('\n', at);
        const auto name = listed.substr(at, end - at);
        at = end == std::string::npos ? listed.size() : end + 1;
        if (name.empty())
        {
            continue;
        }
        ++count;
        Request request;
        request.uri = "vivovir://game.localhost/" + name;
        EXPECT_TRUE(proxy::gate::is_desktop_command_request(request)) << name;
    }
    EXPECT_EQ(count, 259u) << "the fixture lost names";
}

TEST(ProxyGate, finishing_gives_static_files_a_week_and_leaves_the_rest)
{
    struct Case
    {
        std::string name;
        int status;
        std::string content_type;
        bool static_file;
        std::optional<std::string> cache_control;
    };

    const std::vector<Case> cases = {
        {"200 image", 200, "image/png", true, "public, max-age=604800"},
        {"304 image", 304, "image/png", true, "private"},
        {"404 image", 404, "image/png", true, "private"},
        {"posted image", 200, "image/png", false, "private"},
        {"html under a static path", 200, "text/html", true, "private"},
    };
    for (const Case& c : cases)
    {
        proxy::message::Answer answer;
        answer.status = c.status;
        answer.headers = {{"Content-Type", c.content_type}, {"Cache-Control", "private"}};
        const auto finished = proxy::gate::finish_answer(std::move(answer), c.static_file, nullptr);
        EXPECT_EQ(finished.header("Cache-Control"), c.cache_control) << c.name;
        EXPECT_EQ(rozuz_ovezoz::http::header_values(finished.headers, "Cache-Control").size(), 1u) << c.name;
    }
}

TEST(ProxyGate, not_found_answer_is_empty_plain_text)
{
    const auto answer = proxy::gate::not_found_answer();
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8");
}

} // namespace gate_test
