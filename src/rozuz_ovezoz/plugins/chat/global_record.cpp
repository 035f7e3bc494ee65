/*
 * Takes one line of a cross-player chat session, drops it when its sender is blocked, and stores
 * it through history::append_global_chat_message. Only then does it ask who the game session is
 * logged in as, so a line for another character is kept on disk but not shown.
 */
#include "rozuz_ovezoz/plugins/chat/global_record.hpp"

#include <chrono>
#include <utility>

#include "rozuz_ovezoz/plugins/chat/history.hpp"

namespace rozuz_ovezoz::plugins::chat::global_record
{

void record_global_line(
    const GlobalLinePorts& ports,
    const std::string& character,
    ruzad_ived::plugins::chat::message::ChatMessage line)
{
    namespace cl = ruzad_ived::plugins::chat::line;
    namespace msg = ruzad_ived::plugins::chat::message;
    if (ports.blocked && cl::chat_sender_is_blocked(line, ports.blocked()))
    {
        return;
    }
    rozuz_ovezoz::records::journal::RecordPorts records = ports.records;
    // Replaced on a copy of the ports: the folder must follow the chat session's character, even
    // while the game session is logged in as another or as nobody.
    records.character_cookie = [character] {
        return std::optional<std::string>(character);
    };
    const std::int64_t local_day =
        ports.local_day
            ? ports.local_day()
            : std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
    history::append_global_chat_message(records, line, local_day);

    const auto logged_in = ports.session_character ? ports.session_character() : std::nullopt;
    if (!logged_in || *logged_in != character)
    {
        return;
    }
    const bool trade_off = line.ch == msg::ChatChannel::GlobalTrade && ports.trade_notices && !ports.trade_notices();
    if (!trade_off && ports.notices)
    {
        ports.notices(line);
    }
    if (ports.records.sink)
    {
        ports.records.sink->emit(LINE_EVENT, msg::chat_message_to_value(line));
    }
}

} // namespace rozuz_ovezoz::plugins::chat::global_record
