#include "app/commands/post_office.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/plugins/post_office/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace keldmark_lib::commands::post_office
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace aq = rozuz_ovezoz::action_queue;

constexpr std::string_view NAME = "post_bulk_send";
// More items than a post office page lists is no request of the overlay.
constexpr std::size_t MAX_UIDS = 1000;

Answer post_bulk_send(ManagedState& state, nlohmann::json args)
{
    const auto* uids = command::optional_arg(args, "uids");
    if (uids == nullptr || !uids->is_array() || uids->size() > MAX_UIDS)
    {
        return std::unexpected(command::invalid_args(NAME, "uids", "expected a list of uids"));
    }
    std::vector<std::string> list;
    for (const nlohmann::json& uid : *uids)
    {
        if (!uid.is_string())
        {
            return std::unexpected(command::invalid_args(NAME, "uids", "expected text uids"));
        }
        list.push_back(uid.get<std::string>());
    }
    auto page_url = inventory::page_url_arg(args, NAME);
    if (!page_url)
    {
        return std::unexpected(std::move(page_url.error()));
    }
    auto found = inventory::manual_ports(state, NAME);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto& ports = **found;
    // Without a live session the run would skip every item and look done.
    const bool live =
        *rozuz_ovezoz::util::lock_named(ports.proxy_state->session_live, rozuz_ovezoz::proxy_state::slot::SESSION_LIVE);
    if (!live)
    {
        return std::unexpected(std::string(inventory::NOT_IN_GAME_TEXT));
    }
    auto got = queued::queue_and_wait<aq::SendOutcome>(ports, NAME, [&](auto reply) {
        return aq::PostSend{.uids = std::move(list), .page_url = std::move(*page_url), .reply = std::move(reply)};
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    return inventory::send_outcome_json(*got);
}

const PostCommand COMMANDS[] = {
    {"post_bulk_send", post_bulk_send},
};

} // namespace

std::span<const PostCommand> post_office_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::post_office
