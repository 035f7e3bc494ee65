#pragma once

// The one entry of front-end commands: `invoke_handler` matches a command
// name, exactly, against the table of every command this program knows, and
// runs its handler on the calling (main) thread or as a task of its own, as
// the table says. The handler reads its arguments and answers the call's
// reply exactly once; a handler that throws is answered with an error, and a
// reply dropped unanswered answers "command dropped without an answer".
//
// A command whose subsystem this build lacks answers "command <name> is not
// available in this build yet". Log lines name the command and its outcome,
// never its arguments; for the commands that carry secrets not even the error
// text.
//
// Thread: `invoke_handler` on the bridge's thread, one call at a time.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"
#include "platform/webview/webview.hpp"
#include "rozuz_ovezoz/tasks/runtime.hpp"

namespace keldmark_lib::commands::dispatcher
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::commands";

enum class Kind
{
    MainThread,
    Task,
};

struct CommandSpec
{
    std::string_view name;
    Kind kind;
};

// Every command name the dispatcher knows, in the order of the shared list
// (src/app/commands/names.json).
[[nodiscard]] std::span<const CommandSpec> command_table();

[[nodiscard]] std::optional<Kind> command_kind(std::string_view name);

// The framework facilities ("plugin:updater|check" and the like) this build
// answers itself, on tasks; they are not names of the command table.
[[nodiscard]] bool is_facility(std::string_view name);

// The answer of a command whose feature this build does not have.
inline constexpr std::string_view NOT_AVAILABLE = "функция недоступна в этой сборке";
[[nodiscard]] std::string not_available(std::string_view name);

// The names of the table without a default handler, in table order.
[[nodiscard]] std::vector<std::string_view> unavailable_commands();

// Whether a call may carry a secret: its arguments and error text stay out of
// the log.
[[nodiscard]] bool is_sensitive(std::string_view name, const nlohmann::json& args);

// Whether answering the command ends the use of the secrets the bridge
// carried before it: the vault's lock and the logout.
[[nodiscard]] bool ends_secret_use(std::string_view name);

using Handler = std::function<command::Answer(managed::ManagedState& state, nlohmann::json args)>;
using HandlerTable = std::unordered_map<std::string_view, Handler>;

// The handlers of this build, by command name.
[[nodiscard]] HandlerTable default_handlers();

class Dispatcher
{
public:
    // Only names of the command table and the facilities are ever
    // dispatched; a name of the table without a handler answers `not_available`.
    explicit Dispatcher(managed::ManagedState state, HandlerTable handlers = default_handlers());
    // Without an engine, waits up to the engine's stop deadline for the
    // command tasks still running; with one, the engine's stop joins them.
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // False, with `reply` untouched, for a name not in the table; true once
    // the handler has started (and, for a main-thread command, answered).
    bool invoke_handler(const std::string& name, nlohmann::json args, platform::webview::CommandReply& reply);

    [[nodiscard]] const managed::ManagedState& state() const
    {
        return state_;
    }

private:
    managed::ManagedState state_;
    HandlerTable handlers_;
    // Every command task starts here: the engine's runtime, or the
    // dispatcher's own when there is no engine.
    std::shared_ptr<rozuz_ovezoz::tasks::runtime::TaskRuntime> tasks_;
    bool own_tasks_ = false;
};

} // namespace keldmark_lib::commands::dispatcher
