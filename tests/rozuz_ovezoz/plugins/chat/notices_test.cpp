/*
 * Checks how a batch of chat lines becomes Telegram entries, user notices and siege announcements.
 * Small builders make the lines and a settings object, and the tests hand them to the functions
 * under test as plain vectors. Where a function works through NoticePorts, the test installs
 * lambdas that return local variables and record what was sent, so changing a local between two
 * calls changes what the second one sees. Results are mostly compared as whole lists, which fixes
 * titles, texts, order and count together.
 */
#include "rozuz_ovezoz/plugins/chat/notices.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

namespace chat_notices_test
{

namespace
{

namespace notices = rozuz_ovezoz::plugins::chat::notices;
namespace cm = ruzad_ived::plugins::chat::message;
namespace nt = ruzad_ived::plugins::notifications;
namespace siege = ruzad_ived::plugins::auto_siege::catalog;
using Entries = std::vector<notices::TelegramEntry>;

// The sender stays unset, so these lines differ from one another just by kind and text.
cm::ChatMessage system_line(cm::SystemKind kind, std::string text)
{
    cm::ChatMessage message;
    message.ch = cm::ChatChannel::System;
    message.sys = kind;
    message.msg = std::move(text);
    return message;
}

// A nullopt sender gives a line without a name, which the tests expect to appear as "?".
cm::ChatMessage private_line(std::optional<std::string> from, std::vector<std::string> to, std::string text)
{
    cm::ChatMessage message;
    message.ch = cm::ChatChannel::Whisper;
    message.n = std::move(from);
    message.to = std::move(to);
    message.msg = std::move(text);
    return message;
}

// The token must not be empty, as forwarding stops once it is cleared. Lottery and town hall are
// not switched on here, and the first test relies on that to see their lines left out.
ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings all_on()
{
    ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings settings;
    settings.enabled = true;
    settings.token = "t";
    settings.chat_id = "1";
    auto& chat = settings.chat;
    chat.achievement = chat.exchange = chat.dnv_market = chat.boss = chat.personal = true;
    settings.siege.oktal = true;
    return settings;
}

TEST(ChatTelegramEntries, kind_groups_prefixes_and_dropped_lines)
{
    using K = cm::SystemKind;
    // The kinds are interleaved on purpose, so the result shows that lines are gathered by kind
    // and not by neighbourhood. The opening of trading and the automatic exchange's request are
    // the two lines of enabled kinds that must vanish.
    const std::vector<cm::ChatMessage> batch{
        system_line(K::Achievement, "Поздравляем! Иван получил «Стрелок»"),
        system_line(K::Exchange, "БИРЖА РЕСУРСОВ ТоРгИ на бирже открыты"),
        system_line(K::Achievement, "Поздравляем! Пётр получил «Охотник»"),
        system_line(K::Exchange, "БИРЖА РЕСУРСОВ Кора дуба: 12 NV"),
        system_line(K::DnvMarket, "Внимание! Авто-Биржа DNV: заявка"),
        system_line(K::DnvMarket, "Внимание! Продано 5 DNV"),
        system_line(K::Achievement, "  без приставки "),
        system_line(K::Lottery, "Лотерея: ничего"),
        system_line(K::TownHall, "Внимание! ратуша, выключено"),
    };
    // Three achievements join into one entry with a newline between them, each without its
    // "Поздравляем!" prefix. The third has no prefix and just loses its outer blanks. Prefixes
    // such as "БИРЖА РЕСУРСОВ" and "Внимание!" are cut in the same way.
    EXPECT_EQ(
        notices::telegram_entries(all_on(), batch, false, std::nullopt),
        (Entries{
            {"Достижение", "Иван получил «Стрелок»\nПётр получил «Охотник»\nбез приставки"},
            {"Биржа ресурсов", "Кора дуба: 12 NV"},
            {"Биржа DNV", "Продано 5 DNV"},
        }));
}

TEST(ChatTelegramEntries, a_backlog_keeps_the_groups_only)
{
    // The achievement comes last here but first in the result, so entries follow a fixed order of
    // groups and not the order of the batch. The recipient " ИВАН " has to match the own nick
    // "Иван" despite blanks and capitals.
    const std::vector<cm::ChatMessage> batch{
        system_line(cm::SystemKind::Siege, "Внимание! Октал атакован! Защитники, к оружию"),
        private_line("Друг", {" ИВАН "}, "привет"),
        system_line(cm::SystemKind::Achievement, "Поздравляем! Иван получил «Стрелок»"),
    };
    const Entries fresh{
        {"Достижение", "Иван получил «Стрелок»"},
        {"Октал", "Октал атакован! Защитники, к оружию"},
        {"Приват от Друг", "привет"},
    };
    EXPECT_EQ(notices::telegram_entries(all_on(), batch, false, std::string("Иван")), fresh);
    // With the backlog flag set, the siege and private entries disappear and the achievement group
    // stays.
    EXPECT_EQ(notices::telegram_entries(all_on(), batch, true, std::string("Иван")), (Entries{fresh[0]}));
}

TEST(ChatTelegramEntries, forwarding_needs_telegram_and_a_candidate)
{
    std::vector<notices::TelegramEntry> sent;
    auto settings = all_on();
    notices::NoticePorts ports;
    // The lambda returns the local settings at each call, so clearing the token below takes effect
    // without building the ports again.
    ports.telegram_settings = [&] {
        return settings;
    };
    ports.forward_to_telegram = [&](std::string title, std::string body) {
        sent.emplace_back(title, body);
    };
    const std::vector<cm::ChatMessage> achievement{system_line(cm::SystemKind::Achievement, "Поздравляем! x")};
    cm::ChatMessage player;
    player.n = "Гость";
    player.msg = "всем привет";
    notices::forward_chat_to_telegram(ports, {player}, false);
    EXPECT_TRUE(sent.empty()) << "no candidate";
    settings.token.clear();
    notices::forward_chat_to_telegram(ports, achievement, false);
    EXPECT_TRUE(sent.empty()) << "no token";
    // Restoring the token makes the same batch go out, which shows that the missing token alone
    // held it back.
    settings = all_on();
    notices::forward_chat_to_telegram(ports, achievement, false);
    EXPECT_EQ(sent, (Entries{{"Достижение", "x"}}));
}

TEST(PersonalMessageEntries, titles_by_channel_and_the_own_key)
{
    auto whisper = private_line("Nick", {"Me "}, "hi");
    // The copies differ from the whisper by one field each, so a changed title or a dropped line
    // can come from that field alone.
    auto trade = whisper;
    trade.ch = cm::ChatChannel::Trade;
    auto clan = whisper;
    clan.ch = cm::ChatChannel::Clan;
    auto nameless = private_line(std::nullopt, {"me"}, "?");
    auto own = whisper;
    own.self = true;
    auto other = private_line("Nick", {"someone"}, "not me");
    // The recipient "Me " matches the key "me" after trimming and case folding. Six lines go in
    // and four come out: the own line and the one addressed to someone else are dropped.
    EXPECT_EQ(
        notices::personal_message_entries(true, {whisper, trade, clan, nameless, own, other}, "me"),
        (Entries{
            {"Приват от Nick", "hi"},
            {"Чат · Nick → вам", "hi"},
            {"Клан · Nick → вам", "hi"},
            {"Приват от ?", "?"}}));
    // The first argument is the switch: when false, even a matching whisper gives nothing.
    EXPECT_TRUE(notices::personal_message_entries(false, {whisper}, "me").empty());
}

TEST(NotifyPersonalMessage, one_notice_per_batch_counting_the_later_ones)
{
    std::vector<nt::UserNotice> raised;
    std::optional<std::string> nick = "Иван";
    notices::NoticePorts ports;
    ports.own_nick = [&] {
        return nick;
    };
    ports.notify = [&](nt::UserNotice notice) {
        raised.push_back(std::move(notice));
    };
    // Two of the three lines are addressed to the own nick, so the one notice shows the first of
    // them and counts one more. The line for "Другой" must not raise that count.
    const std::vector<cm::ChatMessage> batch{
        private_line(std::nullopt, {"иван "}, "первое"),
        private_line("Пётр", {"ИВАН"}, "второе"),
        private_line("Пётр", {"Другой"}, "не мне"),
    };
    notices::notify_personal_message(ports, batch, true);
    EXPECT_TRUE(raised.empty()) << "backlog";
    // Without an own nick there is nothing to compare recipients with, so no notice is raised even
    // outside a backlog.
    nick.reset();
    notices::notify_personal_message(ports, batch, false);
    EXPECT_TRUE(raised.empty()) << "no own nick";
    nick = "Иван";
    notices::notify_personal_message(ports, batch, false);
    // The assertion stops the test here if nothing was raised, as raised[0] below needs an
    // element.
    ASSERT_EQ(raised.size(), 1u);
    const auto& notice = std::get<nt::notice::ChatPersonal>(raised[0]);
    EXPECT_EQ(notice.sender, "?");
    EXPECT_EQ(notice.text, "первое");
    EXPECT_EQ(notice.more, 1u);
    EXPECT_EQ(notice.channel, nt::ChatChannel::Whisper);
}

TEST(SiegeAnnouncements, kinds_switches_and_order)
{
    const siege::SiegeSwitches all{true, true, true, true};
    // Five lines give three announcements, in the order of the input. The second names both
    // targets and yields one result, for "Октал". The third says nothing about artefacts and
    // yields none. Matching ignores case, while the text keeps its own capitals and loses the
    // prefix and the outer blanks.
    EXPECT_EQ(
        siege::classify_siege_announcement(
            {"Внимание! ФОРПОСТ АТАКОВАН без артефактов ",
             "Октал атакован, форпост атакован с артефактами",
             "Внимание! Форпост атакован",
             "Внимание! Защитникам дозорной башни сбор",
             "обычная строка"},
            all),
        (std::vector<siege::SiegeAnnouncement>{
            {"Форпост без артефактов", "ФОРПОСТ АТАКОВАН без артефактов"},
            {"Октал", "Октал атакован, форпост атакован с артефактами"},
            {"Дозорная башня", "Защитникам дозорной башни сбор"}}));
    // A line that matches is still left out when its switch is off.
    EXPECT_TRUE(siege::classify_siege_announcement({"Октал атакован"}, {false, false, false, false}).empty());
}

} // namespace

} // namespace chat_notices_test
