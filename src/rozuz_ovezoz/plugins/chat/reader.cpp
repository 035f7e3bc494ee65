/*
 * Decodes a reply from CP1251, parses its lines, takes out the message id and the directive, then
 * removes lines read before and passes the rest to process_chat_lines. ChatDriverState carries the
 * memory between replies: the newest id, the last address followed, the backlog flag and the keys
 * of lines read. The removal comes before the tiredness check and the pipeline, so the lines a
 * relogin repeats reach neither and go through the boss check alone.
 */
#include "rozuz_ovezoz/plugins/chat/reader.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"
#include "ruzad_ived/plugins/chat/script.hpp"

namespace rozuz_ovezoz::plugins::chat::reader
{

namespace cs = ruzad_ived::plugins::chat::script;
namespace cl = ruzad_ived::plugins::chat::line;
namespace cp = ruzad_ived::plugins::chat::parser;

namespace
{

// A line's identity across answers: the game gives a line read again a new
// stamp but its own time of day. Lines without that time are never matched.
std::optional<std::string> seen_key(const pipeline::ChatMessage& message)
{
    if (!message.stime)
    {
        return std::nullopt;
    }
    const auto& [h, m, s] = *message.stime;
    // The control character keeps neighbouring fields from running together. Time is padded to two
    // digits, so 9:05:03 becomes 09:05:03, and a missing name gives the same key as an empty one.
    return fmt::format(
        "{}\x01{:02}:{:02}:{:02}\x01{}\x01{}",
        static_cast<int>(message.ch),
        h,
        m,
        s,
        message.n.value_or(std::string()),
        message.msg);
}

// Drops from a backlog the lines an earlier answer of the same character
// brought, and remembers the lines kept; answers the dropped ones.
pipeline::ChatBatch drop_seen_lines(
    ChatDriverState& state,
    pipeline::ChatBatch& batch,
    bool backlog,
    const std::string& nick)
{
    pipeline::ChatBatch seen;
    // Keys count for one character: after a switch to another name nothing read before is a
    // repeat, so the memory starts empty.
    if (state.seen_nick != nick)
    {
        state.seen_nick = nick;
        state.seen_lines.clear();
    }
    // Only what earlier answers brought: a backlog may hold a line twice.
    const auto known = static_cast<std::ptrdiff_t>(state.seen_lines.size());
    std::size_t dropped = 0;
    std::erase_if(batch, [&](const pipeline::ChatMessage& message) {
        const auto key = seen_key(message);
        if (!key)
        {
            return false;
        }
        // Worked out anew for each line, because push_back invalidates a deque's iterators. With
        // 40 keys held before the batch, the search covers those 40 and not the ones added below.
        const auto earlier = state.seen_lines.begin() + known;
        if (backlog && std::find(state.seen_lines.begin(), earlier, *key) != earlier)
        {
            ++dropped;
            seen.push_back(message);
            return true;
        }
        // Lines outside a backlog are remembered too, since the next session's first answer is
        // compared with them.
        state.seen_lines.push_back(*key);
        return false;
    });
    // Trimmed after the whole batch, as dropping keys from the front earlier would shift the range
    // `known` marks. 590 keys held and 30 new ones make 620, so the 20 oldest go.
    while (state.seen_lines.size() > SEEN_LINES_LIMIT)
    {
        state.seen_lines.pop_front();
    }
    if (dropped > 0)
    {
        common::log::debug(LOG_TARGET, "chat: {} line(s) of the new session's first answer were read before", dropped);
    }
    return seen;
}

} // namespace

void read_chat_script(ChatDriverState& state, const ReaderPorts& ports, std::string_view body)
{
    const std::string text = common::cp1251::decode(body);
    const std::uint64_t now = ports.pipeline.now_ms ? ports.pipeline.now_ms() : 0;

    const auto fragments = cs::message_fragments(text);
    if (const auto lmid = cs::message_id(text))
    {
        state.lmid = *lmid;
    }

    pipeline::ChatBatch batch;
    if (!fragments.empty())
    {
        const auto nick = ports.own_nick ? ports.own_nick() : std::nullopt;
        batch.reserve(fragments.size());
        for (const auto& fragment : fragments)
        {
            batch.push_back(cl::chat_message_from_parsed_line(cp::parse_chat_line(fragment), nick, now));
        }
    }

    const std::string_view domain =
        ports.game_domain.empty() ? cs::GAME_MAIN_DOMAIN : std::string_view(ports.game_domain);
    cs::ChatDirective directive = cs::read_directive(text, domain);
    if (const auto* navigate = std::get_if<cs::DirectiveNavigate>(&directive))
    {
        // An address repeated in a row is followed once: the directives A, A, B, A emit A, B, A.
        if (state.last_directive == navigate->address)
        {
            directive = cs::DirectiveNone{};
        }
        else
        {
            state.last_directive = navigate->address;
        }
    }

    // The first answer uses up the flag even when it brings no lines.
    const bool backlog = std::exchange(state.backlog, false);
    const pipeline::ChatBatch seen = drop_seen_lines(
        state,
        batch,
        backlog,
        ports.own_nick ? ports.own_nick().value_or(std::string()) : std::string());
    // A boss line shown again from the history still needs its verdict: a
    // reloaded front end or a new window has none.
    pipeline::check_boss_attack_lines(ports.pipeline, seen);

    if (std::holds_alternative<cs::DirectiveReload>(directive))
    {
        common::log::info(LOG_TARGET, "chat: main-frame reload directive — fetching main.php engine-side");
        if (ports.reload_main_page)
        {
            ports.reload_main_page();
        }
    }
    else if (const auto* navigate = std::get_if<cs::DirectiveNavigate>(&directive))
    {
        common::log::info(LOG_TARGET, "chat: main-frame navigate directive → {}", navigate->address);
        ports.pipeline.records.sink->emit("chat:navigate", nlohmann::json{{"url", navigate->address}});
    }

    // Tested only after the directive is carried out, since a reply may bring one without new
    // lines.
    if (batch.empty())
    {
        return;
    }
    for (const auto& message : batch)
    {
        // A line that carries a sender's name never wakes the driver, even if it holds the phrase.
        // One match is enough for the batch.
        if (!message.n && message.msg.find(TOO_TIRED) != std::string::npos)
        {
            if (ports.wake_bliss)
            {
                ports.wake_bliss();
            }
            break;
        }
    }
    common::log::trace(LOG_TARGET, "chat: ingested {} message(s), backlog={}", batch.size(), backlog);
    pipeline::process_chat_lines(ports.pipeline, std::move(batch), backlog);
}

} // namespace rozuz_ovezoz::plugins::chat::reader
