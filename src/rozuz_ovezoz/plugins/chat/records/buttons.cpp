/*
 * Guards the button list with two locks: the epoch lock, taken first, puts logins and fetch
 * results in order, and the slot lock covers the list itself for a single read or write. The
 * caller takes current_epoch before it starts a fetch and hands it to apply_chat_buttons as the
 * snapshot, which drops the result if reset_chat_buttons has raised the number meanwhile.
 */
#include "rozuz_ovezoz/plugins/chat/records/buttons.hpp"

#include <utility>
#include <vector>

#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::chat::buttons
{

namespace
{

namespace ga = ruzad_ived::plugins::chat::game_actions;

void store_chat_buttons(plugins::chat::ChatRecord& chat, const ChatButtons& buttons)
{
    *locks::write_named(chat.game_actions, ga::SLOT) = buttons;
}

void emit_chat_game_actions(events::event_sink::EventSink& sink, const ChatButtons& buttons)
{
    sink.emit(EVENT, actions_payload(buttons));
}

} // namespace

nlohmann::json actions_payload(const ChatButtons& buttons)
{
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& action : buttons.actions)
    {
        actions.push_back({{"action", action.action}, {"title", action.title}, {"icon", action.icon}});
    }
    return nlohmann::json{{"actions", std::move(actions)}};
}

std::uint64_t current_epoch(plugins::chat::ChatRecord& chat)
{
    return *locks::lock_named(chat.game_actions_epoch, EPOCH_SLOT);
}

void reset_chat_buttons(plugins::chat::ChatRecord& chat, events::event_sink::EventSink& sink)
{
    auto epoch = locks::lock_named(chat.game_actions_epoch, EPOCH_SLOT);
    *epoch += 1;
    store_chat_buttons(chat, {});
    emit_chat_game_actions(sink, {});
}

void apply_chat_buttons(
    plugins::chat::ChatRecord& chat,
    events::event_sink::EventSink& sink,
    std::uint64_t snapshot,
    ChatButtons buttons)
{
    // With a snapshot of 4, a login during the fetch makes the epoch 5 and the result is dropped.
    // The lock is held to the end, so no login can come between this check and the store.
    auto epoch = locks::lock_named(chat.game_actions_epoch, EPOCH_SLOT);
    if (*epoch != snapshot)
    {
        common::log::debug(LOG_TARGET, "chat buttons: dropped a fetch that started before the last login");
        return;
    }
    // The read lock ends with this statement; held longer, it would block the write lock
    // store_chat_buttons takes on the same slot.
    const bool same = *locks::read_named(chat.game_actions, ga::SLOT) == buttons;
    if (same)
    {
        return;
    }
    // Reached only when the buttons differ from the stored ones, so identical fetches do not
    // repeat these log lines.
    for (const auto& button : buttons.unrecognized)
    {
        common::log::info(
            LOG_TARGET,
            "chat buttons: unrecognized button «{}» onclick={}",
            button.label,
            button.onclick);
    }
    store_chat_buttons(chat, buttons);
    emit_chat_game_actions(sink, buttons);
}

nlohmann::ordered_json stored_actions(plugins::chat::ChatRecord& chat)
{
    // Copied so that the slot is unlocked again while the JSON is built.
    const std::vector<ga::ChatGameAction> copy = locks::read_named(chat.game_actions, ga::SLOT)->actions;
    // The command answers each action's keys in their declared order; the
    // event keeps the sorted order every event has.
    nlohmann::ordered_json actions = nlohmann::ordered_json::array();
    for (const auto& action : copy)
    {
        actions.push_back(
            nlohmann::ordered_json{{"action", action.action}, {"title", action.title}, {"icon", action.icon}});
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["actions"] = std::move(actions);
    return out;
}

} // namespace rozuz_ovezoz::plugins::chat::buttons
