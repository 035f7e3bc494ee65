/*
 * Picks from a batch of chat lines those worth telling the player outside the chat and hands them
 * to the Telegram and notification ports. chat_notices runs the two roads one after the other, and
 * neither keeps state between batches. On the Telegram road, forward_chat_to_telegram fetches the
 * settings and the nick, telegram_entries makes the selection without touching a port, and the
 * entries are then sent one by one. Both roads test the batch itself before they ask a port for
 * anything, so ordinary talk costs little.
 */
#include "rozuz_ovezoz/plugins/chat/notices.hpp"

#include <algorithm>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

namespace rozuz_ovezoz::plugins::chat::notices
{

namespace
{

namespace cm = ruzad_ived::plugins::chat::message;
namespace sn = ruzad_ived::plugins::notifications::settings::notifications;
namespace siege = ruzad_ived::plugins::auto_siege::catalog;
using ruzad_ived::plugins::chat::message::SystemKind;

// Ties a system kind to its switch, held as a member pointer into the chat settings, to the
// opening words cut from its text and to the title of its Telegram message.
struct ForwardRow
{
    SystemKind kind;
    bool sn::ChatForwardSettings::*on;
    std::string_view prefix;
    std::string_view title;
};

constexpr std::string_view RANDOM_EVENT = "Внимание! Случайное событие! ";
constexpr std::string_view ATTENTION = "Внимание! ";

// A system kind without a row here forms no group. Each kind has one row, since the lookup stops
// at the first match, and a new row needs the array size raised with it.
const std::array<ForwardRow, 12> FORWARDED{{
    {SystemKind::Achievement, &sn::ChatForwardSettings::achievement, "Поздравляем! ", "Достижение"},
    {SystemKind::Boss, &sn::ChatForwardSettings::boss, RANDOM_EVENT, "Нападение боссов"},
    {SystemKind::TownHall, &sn::ChatForwardSettings::town_hall, ATTENTION, "Ратуша"},
    {SystemKind::Exchange, &sn::ChatForwardSettings::exchange, "БИРЖА РЕСУРСОВ ", "Биржа ресурсов"},
    {SystemKind::DnvMarket, &sn::ChatForwardSettings::dnv_market, ATTENTION, "Биржа DNV"},
    {SystemKind::UnlockSpell, &sn::ChatForwardSettings::unlock_spell, RANDOM_EVENT, "Отпирающее заклинание"},
    {SystemKind::SacrificialStone, &sn::ChatForwardSettings::sacrificial_stone, RANDOM_EVENT, "Жертвенный камень"},
    {SystemKind::FridayBuff, &sn::ChatForwardSettings::friday_buff, ATTENTION, "Пятничный бафф"},
    {SystemKind::Labyrinth, &sn::ChatForwardSettings::labyrinth, "Системное сообщение. ", "Лабиринт"},
    {SystemKind::Market, &sn::ChatForwardSettings::market, "Внимание! Сообщение из рынка. ", "Рынок"},
    {SystemKind::Auction, &sn::ChatForwardSettings::auction, "Внимание! Сообщение! ", "Аукцион"},
    {SystemKind::Numismatics, &sn::ChatForwardSettings::numismatics, ATTENTION, "Нумезматика"},
}};

// Nicks are compared trimmed and in lower case, so " Ник " equals "ник". Both sides of a
// comparison have to pass through here.
std::string own_key(std::string_view nick)
{
    return ruzad_ived::page::names::lower_case(ruzad_ived::page::text::trim(nick));
}

// The key must already come from own_key; only the addressees are folded here. The character's own
// lines never match, even when addressed to that same nick.
bool addressed_to(const cm::ChatMessage& message, const std::string& key)
{
    return !message.self && std::ranges::any_of(message.to, [&](const std::string& to) { return own_key(to) == key; });
}

// A first sieve that needs no nick: any line from someone else with an addressee passes, whoever
// that is. The exact test comes later in addressed_to.
bool is_candidate(const cm::ChatMessage& message)
{
    return message.sys.has_value() || (!message.self && !message.to.empty());
}

// The two halves go around the sender's name: for GlobalTrade and Ник the title is "Торговля · Ник
// → вам". They view string literals, so they stay valid after the return.
std::pair<std::string_view, std::string_view> title_around(cm::ChatChannel channel)
{
    switch (channel)
    {
        case cm::ChatChannel::Clan:
            return {"Клан · ", " → вам"};
        case cm::ChatChannel::Whisper:
            return {"Приват от ", ""};
        case cm::ChatChannel::Global:
            return {"Общий чат · ", " → вам"};
        case cm::ChatChannel::GlobalWhisper:
            return {"Общий чат · приват от ", ""};
        case cm::ChatChannel::GlobalTrade:
            return {"Торговля · ", " → вам"};
        default:
            return {"Чат · ", " → вам"};
    }
}

} // namespace

std::vector<TelegramEntry> personal_message_entries(
    bool enabled,
    const pipeline::ChatBatch& messages,
    std::string_view own_nick)
{
    std::vector<TelegramEntry> out;
    if (!enabled)
    {
        return out;
    }
    const std::string key = own_key(own_nick);
    for (const auto& message : messages)
    {
        if (!addressed_to(message, key))
        {
            continue;
        }
        const auto [prefix, suffix] = title_around(message.ch);
        out.emplace_back(std::string(prefix) + message.n.value_or("?") + std::string(suffix), message.msg);
    }
    return out;
}

std::vector<TelegramEntry> telegram_entries(
    const sn::TelegramSettings& settings,
    const pipeline::ChatBatch& messages,
    bool backlog,
    const std::optional<std::string>& own_nick)
{
    struct Group
    {
        SystemKind kind;
        std::string title;
        std::vector<std::string> texts;
    };

    // Groups stand in the order their kinds first appear. Lines of kinds Boss, Achievement, Boss
    // give two entries, the Boss one first with both texts on separate lines.
    std::vector<Group> groups;
    for (const auto& message : messages)
    {
        if (!message.sys)
        {
            continue;
        }
        const auto row = std::ranges::find(FORWARDED, *message.sys, &ForwardRow::kind);
        if (row == FORWARDED.end() || !(settings.chat.*(row->on)))
        {
            continue;
        }
        std::string_view text = message.msg;
        // A line that lacks the expected opening is kept whole rather than dropped. The cut has to
        // come before the two tests below, which look at how the remaining text starts.
        if (text.starts_with(row->prefix))
        {
            text.remove_prefix(row->prefix.size());
        }
        text = ruzad_ived::page::text::trim(text);
        if (row->kind == SystemKind::DnvMarket && text.starts_with("Авто-Биржа DNV: "))
        {
            continue;
        }
        // Compared in lower case, so the line is skipped however its first letters are written.
        if (row->kind == SystemKind::Exchange &&
            ruzad_ived::page::names::lower_case(text).starts_with("торги на бирже"))
        {
            continue;
        }
        auto group = std::ranges::find(groups, row->kind, &Group::kind);
        if (group == groups.end())
        {
            groups.push_back(Group{row->kind, std::string(row->title), {}});
            // The push may move the vector's storage, so the iterator is taken anew instead of
            // being reused.
            group = std::prev(groups.end());
        }
        group->texts.emplace_back(text);
    }

    std::vector<TelegramEntry> out;
    for (const auto& group : groups)
    {
        std::string body;
        for (std::size_t i = 0; i < group.texts.size(); ++i)
        {
            body += (i == 0 ? "" : "\n") + group.texts[i];
        }
        out.emplace_back(group.title, std::move(body));
    }
    if (backlog)
    {
        return out;
    }
    // The switches are filled by position, so their order here must follow the order of the fields
    // in SiegeSwitches.
    const siege::SiegeSwitches switches{
        settings.siege.forpost_plain,
        settings.siege.forpost_artifact,
        settings.siege.oktal,
        settings.siege.tower};
    // A second pass over the batch puts the siege entries after all the groups. A line already in
    // a group can appear again here, and one line may give several hits.
    for (const auto& message : messages)
    {
        if (!message.sys)
        {
            continue;
        }
        for (auto& hit : siege::classify_siege_announcement(pipeline::system_texts(message), switches))
        {
            out.emplace_back(std::move(hit.label), std::move(hit.text));
        }
    }
    if (settings.chat.personal && own_nick)
    {
        for (auto& entry : personal_message_entries(true, messages, *own_nick))
        {
            out.push_back(std::move(entry));
        }
    }
    return out;
}

void forward_chat_to_telegram(const NoticePorts& ports, const pipeline::ChatBatch& messages, bool backlog)
{
    if (!std::ranges::any_of(messages, is_candidate) || !ports.telegram_settings || !ports.forward_to_telegram)
    {
        return;
    }
    // The settings are asked for anew for each batch that gets this far, so a change applies from
    // the next batch on.
    const sn::TelegramSettings settings = ports.telegram_settings();
    if (!settings.enabled || settings.token.empty() || settings.chat_id.empty())
    {
        return;
    }
    // The nick is fetched only when personal entries can follow from it; without one,
    // telegram_entries leaves them out and still sends the rest.
    const std::optional<std::string> nick =
        !backlog && settings.chat.personal && ports.own_nick ? ports.own_nick() : std::nullopt;
    for (auto& [title, body] : telegram_entries(settings, messages, backlog, nick))
    {
        ports.forward_to_telegram(std::move(title), std::move(body));
    }
}

// One batch raises at most one notice: with three lines addressed to the character, the first is
// shown and `more` is 2.
void notify_personal_message(const NoticePorts& ports, const pipeline::ChatBatch& messages, bool backlog)
{
    if (backlog || !ports.notify || !ports.own_nick ||
        !std::ranges::any_of(messages, [](const auto& m) { return !m.self && !m.to.empty(); }))
    {
        return;
    }
    const auto nick = ports.own_nick();
    if (!nick)
    {
        return;
    }
    const std::string key = own_key(*nick);
    const auto first = std::ranges::find_if(messages, [&](const auto& m) { return addressed_to(m, key); });
    if (first == messages.end())
    {
        return;
    }
    const auto more =
        std::count_if(std::next(first), messages.end(), [&](const auto& m) { return addressed_to(m, key); });
    // The channel is carried over by its number, so the two ChatChannel enums must number their
    // channels alike.
    ports.notify(ruzad_ived::plugins::notifications::notice::ChatPersonal{
        .sender = first->n.value_or("?"),
        .text = first->msg,
        .more = static_cast<std::uint64_t>(more),
        .channel = static_cast<ruzad_ived::plugins::notifications::ChatChannel>(first->ch),
    });
}

void chat_notices(const NoticePorts& ports, const pipeline::ChatBatch& messages, bool backlog)
{
    forward_chat_to_telegram(ports, messages, backlog);
    notify_personal_message(ports, messages, backlog);
}

} // namespace rozuz_ovezoz::plugins::chat::notices
