// Every command of the table, called with a canary in each text argument it
// asks for: a command whose arguments name a secret is marked sensitive, and
// a sensitive command's canary reaches no log line and no file in the clear.
//
// The arguments are found the way a caller finds them: start from {} and add
// each key the argument error names, with a value of the type it asks for.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/vault/vault.hpp"
#include "app/vault/vault_fixture.hpp"
#include "common/log.hpp"

namespace canary_test
{

namespace
{

namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace managed = keldmark_lib::commands::managed;

constexpr std::string_view CANARY = "canary-Vb27kRq";
constexpr int MAX_ROUNDS = 12;

// Commands whose job is to reach another host, open something on the desktop
// or play a sound; the fixed canary cases of the dispatcher's tests cover the
// secret-carrying ones among them. `equip_complect` waits, without a
// deadline, for the deferred drainer this fixture does not run; its one
// argument is a set's name. `preview_battle_turn` and `clear_battle_journal`
// wait the same way for the battle and battle log drivers; they take no
// argument. `send_chat_message` waits for the chat driver's answer; its one
// argument is the line.
const std::set<std::string_view> NOT_CALLED = {
    "equip_complect",
    "preview_battle_turn",
    "clear_battle_journal",
    "send_chat_message",
    "detect_proxy",
    "probe_endpoints",
    "open_logs_dir",
    "launch_target",
    "focus_running_character",
    "open_new_instance",
    "update_check",
    "test_sound",
    "test_notification",
    "send_notification",
    "telegram_send_test",
    "telegram_detect_chat_id",
};

bool names_a_secret(std::string key)
{
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view part : {"password", "token", "secret", "cookie", "master", "record"})
    {
        if (key.find(part) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// A value of the type an argument error asks for; a text that names a secret
// is the canary.
nlohmann::json value_for(const std::string& key, const std::string& reason, const std::string& canary)
{
    if (reason.find("bool") != std::string::npos)
    {
        return true;
    }
    if (reason.find("integer") != std::string::npos || reason.find("number") != std::string::npos)
    {
        return 1;
    }
    if (reason.find("an object") != std::string::npos)
    {
        return nlohmann::json::object();
    }
    if (reason.find("an array") != std::string::npos)
    {
        return nlohmann::json::array({canary});
    }
    return names_a_secret(key) ? canary : "v1";
}

struct Discovered
{
    nlohmann::json args = nlohmann::json::object();
    std::vector<std::string> keys;
};

Discovered call_with_canaries(dispatcher::Dispatcher& dispatch, const std::string& name, const std::string& canary)
{
    static const std::regex NAMED(R"(invalid args `([^`]+)` for command `[^`]+`: (.*))");
    Discovered out;
    std::map<std::string, int> tried;
    for (int round = 0; round < MAX_ROUNDS; ++round)
    {
        const auto answer = dispatch_fixture::call(dispatch, name, out.args);
        std::smatch match;
        if (!std::regex_search(answer, match, NAMED))
        {
            break;
        }
        const std::string key = match[1];
        // A key whose every value is refused is as far as the call goes.
        if (++tried[key] > 2)
        {
            break;
        }
        if (!out.args.contains(key))
        {
            out.keys.push_back(key);
        }
        out.args[key] = value_for(key, match[2], canary);
    }
    return out;
}

std::vector<std::filesystem::path> files_holding(const std::filesystem::path& root, std::string_view needle)
{
    std::vector<std::filesystem::path> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
    {
        if (!entry.is_regular_file())
        {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos)
        {
            out.push_back(entry.path());
        }
    }
    return out;
}

class EveryCommand : public dispatch_fixture::EngineFixture
{};

TEST_F(EveryCommand, a_secret_argument_marks_its_command_sensitive_and_its_canary_stays_out_of_logs_and_files)
{
    auto vault = std::make_shared<keldmark_lib::vault::VaultState>(
        box.path("config"),
        box.path("config"),
        keldmark_lib::vault::VaultOptions{.kdf = vault_test::CHEAP_KDF});
    dispatcher::Dispatcher dispatch(managed::ManagedState{
        .engine = engine,
        .vault = vault,
        .app =
            {.data_folder = box.path("config"),
             .build_tray =
                 [] {
                 }},
    });
    const auto handlers = dispatcher::default_handlers();
    std::size_t with_arguments = 0;
    for (const auto& spec : dispatcher::command_table())
    {
        const std::string name(spec.name);
        if (NOT_CALLED.contains(spec.name) || !handlers.contains(spec.name))
        {
            continue;
        }
        // One canary per command: a file another command wrote may hold its own.
        const std::string canary = std::string(CANARY) + "-" + name;
        common::log::ScopedCapture capture;
        const auto found = call_with_canaries(dispatch, name, canary);
        with_arguments += found.keys.empty() ? 0 : 1;
        const bool sensitive = dispatcher::is_sensitive(spec.name, found.args);
        for (const auto& key : found.keys)
        {
            EXPECT_TRUE(!names_a_secret(key) || sensitive) << name << " takes `" << key << "` but is not sensitive";
        }
        if (!sensitive)
        {
            continue;
        }
        for (const auto& line : capture.lines())
        {
            EXPECT_EQ(line.find(canary), std::string::npos) << name << ": " << line;
        }
        for (const auto& path : files_holding(box.root(), canary))
        {
            ADD_FAILURE() << name << " left its canary in " << path;
        }
    }
    // The discovery itself works: most commands of this build take arguments.
    EXPECT_GT(with_arguments, 10u);
}

} // namespace

} // namespace canary_test
