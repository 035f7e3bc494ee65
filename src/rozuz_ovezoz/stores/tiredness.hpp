#pragma once

// Reading the character's tiredness from the game again: the own info page
// fetched through the action queue, whose reader records the value in the
// player state.
//
// Thread: any task but the dispatcher's; waits for the fetch.

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace rozuz_ovezoz::stores::tiredness
{

// How the wait for the own info ended: an answer, or the reply dropped or the
// stop, all count as ended; only the time running out is told.
enum class SelfInfoWait
{
    Ended,
    TimedOut,
};

// The fetch, which the root queues: it waits at most the given time for the
// answer (the engine's stop cuts the wait short) and tells whether the time
// ran out first, or fails with the queue's refusal.
struct TirednessPorts
{
    std::function<std::expected<SelfInfoWait, std::string>(std::chrono::seconds limit)> fetch_self_info;
};

// Queues the fetch and waits at most `limit` for it; a fetch that could not
// be queued logs "<label>: enqueue FetchSelfInfo failed: <error>", one not
// answered in time "<label>: tiredness refresh timed out; using last-known".
void refresh_tiredness(const TirednessPorts& ports, std::string_view label, std::chrono::seconds limit);

} // namespace rozuz_ovezoz::stores::tiredness
