/*
 * Requests the user list page, reads it into a UserList and passes it on. fetch_chat_userlist
 * drives the work: it stamps the driver's state, repeats attempt as often as the options allow and
 * calls publish_userlist only for a list that was read. A failed attempt is logged where it fails
 * and comes back as an empty optional, so the retry loop needs no reasons. The request time
 * travels with the list to the auto-invisibility port and the registered consumers.
 */
#include "rozuz_ovezoz/plugins/chat/userlist_fetch.hpp"

#include <utility>

#include "common/cp1251.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::chat::userlist_fetch
{

namespace
{

namespace ul = ruzad_ived::plugins::chat::userlist;

// One attempt: the list, or none after logging why not.
std::optional<UserList> attempt(const FetchPorts& ports, const http::Client& client, const FetchOptions& options)
{
    // Held until the attempt returns, so it spans the body's reading too; without a begin_request
    // port it is just null.
    const auto mark = ports.begin_request ? ports.begin_request("chat userlist") : nullptr;
    http::Request request;
    request.url = ports.main_base() + "/" + std::string(USERLIST_PATH);
    request.timeout = options.timeout;
    request.stop = ports.stop;
    auto sent = client.send(std::move(request));
    if (!sent)
    {
        common::log::warn(LOG_TARGET, "chat: userlist request failed: {}", http::describe_http_error(sent.error()));
        return std::nullopt;
    }
    const int status = sent->status();
    if (status < 200 || status > 299)
    {
        if (status == SERVER_BUSY)
        {
            common::log::trace(LOG_TARGET, "chat: userlist returned HTTP {} (server busy)", http::status_text(status));
        }
        else
        {
            common::log::debug(LOG_TARGET, "chat: userlist returned HTTP {}", http::status_text(status));
        }
        return std::nullopt;
    }
    // The read is bounded by PAGE_LIMIT, and a body that can't be read counts as a failed attempt
    // like any other.
    auto body = sent->read_body_limited(ul::PAGE_LIMIT);
    if (!body)
    {
        common::log::warn(
            LOG_TARGET,
            "chat: reading userlist body failed: {}",
            http::describe_http_error(body.error()));
        return std::nullopt;
    }
    auto list = ul::read_userlist_page(common::cp1251::decode(*body));
    if (!list)
    {
        common::log::debug(LOG_TARGET, "chat: userlist reply is no roster ({} B)", body->size());
        return std::nullopt;
    }
    common::log::trace(LOG_TARGET, "chat: userlist — {} here in {}, {} total", list->here, list->location, list->total);
    return list;
}

void warn_failed(std::string_view what, const std::expected<void, std::string>& sent)
{
    if (!sent)
    {
        common::log::warn(LOG_TARGET, "chat: feeding {} roster failed: {}", what, sent.error());
    }
}

} // namespace

FetchOptions regular_fetch()
{
    // Three waits allow up to four attempts, with 1.7 s of waiting between them in total.
    return FetchOptions{
        .retry_waits =
            {std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)},
        .timeout = std::nullopt,
    };
}

FetchOptions fast_fetch()
{
    // With no waits the first failure is final, and the request itself gets at most 5 s.
    return FetchOptions{.retry_waits = {}, .timeout = std::chrono::milliseconds(5000)};
}

void publish_userlist(const RosterPorts& ports, const UserList& list, std::uint64_t requested_at)
{
    if (ports.emit)
    {
        ports.emit(USERLIST_EVENT, ul::userlist_json(list));
    }
    if (ports.to_movement)
    {
        warn_failed("movement Auto-Reveal", ports.to_movement(list));
    }
    if (ports.to_location_monitor)
    {
        warn_failed("location monitor", ports.to_location_monitor(list));
    }
    if (ports.to_auto_invis)
    {
        // Stays empty when there is no port or no name; the port is still called then, so it hears
        // of the list with the invisibility unknown.
        std::optional<bool> own;
        if (const auto nick = ports.own_nick ? ports.own_nick() : std::nullopt)
        {
            own = ul::own_invisibility(list, *nick);
        }
        ports.to_auto_invis(own, requested_at);
    }
    if (ports.consumers)
    {
        for (const RosterConsumer& consumer : ports.consumers())
        {
            consumer(list, requested_at);
        }
    }
}

void fetch_chat_userlist(
    reader::ChatDriverState& state,
    const FetchPorts& fetch,
    const RosterPorts& roster,
    const FetchOptions& options)
{
    const std::uint64_t start = fetch.now_ms();
    state.last_userlist_attempt = start;
    // Only a refresh that has come due is cleared, as this fetch serves it; one planned for after
    // `start` stays in place.
    if (state.userlist_refresh_at && start >= *state.userlist_refresh_at)
    {
        state.userlist_refresh_at.reset();
    }
    const auto client = fetch.client();
    std::optional<UserList> list;
    std::uint64_t requested_at = 0;
    // Without a client the loop is never entered, and the fetch ends with just its time stamps
    // set.
    for (std::size_t index = 0; client;)
    {
        // Taken anew for each attempt, so that consumers get the time of the request that brought
        // the list and not that of an earlier failure.
        requested_at = fetch.now_ms();
        list = attempt(fetch, *client, options);
        if (list || index >= options.retry_waits.size())
        {
            break;
        }
        // A pause that reports false ends the retries at once instead of starting another request.
        if (!rt::pause_for(fetch.pause, options.retry_waits[index], fetch.stop))
        {
            break;
        }
        ++index;
    }
    // Set before the list is handed out, so the time the consumers take is not counted in.
    state.last_userlist_done = fetch.now_ms();
    if (list)
    {
        publish_userlist(roster, *list, requested_at);
    }
}

} // namespace rozuz_ovezoz::plugins::chat::userlist_fetch
