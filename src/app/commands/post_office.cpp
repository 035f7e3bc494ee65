#include "app/commands/post_office.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace keldmark_lib::commands::post_office
{

namespace
{

using command::Answer;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;

// More items than a post office page lists is no request of the overlay.
constexpr std::size_t MAX_UIDS = 1000;

std::string uids_refusal(const nlohmann::json& uids)
{
    if (!uids.is_array() || uids.size() > MAX_UIDS)
    {
        return "expected a list of uids";
    }
    return std::ranges::all_of(uids, [](const nlohmann::json& uid) { return uid.is_string(); }) ? ""
                                                                                                : "expected text uids";
}

Answer post_bulk_send(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    // Without a live session the run would skip every item and look done.
    const bool live = *rozuz_ovezoz::locks::lock_named(
        ports.proxy_state->session_live,
        rozuz_ovezoz::proxy_state::slot::SESSION_LIVE);
    if (!live)
    {
        return std::unexpected(std::string(inventory::NOT_IN_GAME_TEXT));
    }
    return engine_state::queued_answer<post_office_kinds::SendOutcome>(
        ports,
        call.name,
        [&](auto reply) {
            return post_office_kinds::PostSend{
                .uids = call.value("uids")->get<std::vector<std::string>>(),
                .page_url = std::move(call.text("pageUrl")),
                .reply = std::move(reply)};
        },
        inventory::send_outcome_json);
}

constexpr declared::Arg POST_ARGS[] = {
    {.key = "uids", .type = declared::Type::Any, .check = uids_refusal, .missing = "expected a list of uids"},
    inventory::PAGE_URL_ARG,
};

constexpr declared::Command COMMANDS[] = {
    {"post_bulk_send", declared::Needs::ManualAction, POST_ARGS, post_bulk_send},
};

} // namespace

std::span<const declared::Command> post_office_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::post_office
