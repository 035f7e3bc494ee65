/*
 * Checks the texts shown to the player and the small pure helpers around the connection: reconnect
 * delays, the socket address, nick keys, the credentials fingerprint and the long-poll readers.
 * The expected strings are exact, so any change of wording has to be made here too. Nothing is
 * connected; each helper gets plain values and its result is compared.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/requests.hpp"
#include "rozuz_ovezoz/plugins/global_chat/transport.hpp"

namespace texts_test
{

namespace
{

namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace dr = gc::driver;
using gc::frames::ErrorCode;

TEST(TradePaceText, words_the_pace_by_the_interval)
{
    struct Case
    {
        std::optional<std::uint64_t> every;
        std::uint64_t retry;
        std::string text;
    };

    // Whole minutes are worded in minutes and other intervals in seconds: 300 gives 5 мин, 90
    // stays 90 с, and 60 has a phrase without a number. 0 also divides by 60, hence 0 мин. Without
    // an interval the text names none but still gives the remaining seconds.
    const std::vector<Case> cases = {
        {300, 45, "В «Торговлю» можно писать раз в 5 мин — осталось 45 с."},
        {90, 1, "В «Торговлю» можно писать раз в 90 с — осталось 1 с."},
        {60, 2, "В «Торговлю» можно писать раз в минуту — осталось 2 с."},
        {0, 3, "В «Торговлю» можно писать раз в 0 мин — осталось 3 с."},
        {std::nullopt, 4, "В «Торговлю» можно писать не так часто — осталось 4 с."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(dr::trade_pace_text(c.every, c.retry), c.text);
    }
}

TEST(ErrorTexts, use_the_detail_only_where_it_names_a_player)
{
    EXPECT_EQ(dr::error_text(ErrorCode::Forbidden), "Недостаточно прав.");
    EXPECT_EQ(dr::error_text(ErrorCode::RecheckFailed), "Нет соединения с общим чатом.");
    EXPECT_EQ(dr::error_text_with_detail(ErrorCode::NotPresent, "Ёж"), "Игрока Ёж сейчас нет в общем чате.");
    EXPECT_EQ(dr::error_text_with_detail(ErrorCode::NotPresent, std::nullopt), "Этого игрока сейчас нет в общем чате.");
    EXPECT_EQ(
        dr::error_text_with_detail(ErrorCode::RecipientOutdated, "A"),
        "У игрока A старая версия клиента — личное сообщение не дойдёт.");
    // This text has no place for a nick, so the detail is ignored and the result equals that of
    // error_text.
    EXPECT_EQ(dr::error_text_with_detail(ErrorCode::Forbidden, "x"), "Недостаточно прав.");
}

TEST(NoticeLines, word_each_kind_and_the_roulette_term)
{
    // Seconds are rounded to the nearest minute, halves upwards, before hours are split off. So 29
    // gives 0, 90 gives 2, and 3570 is 59.5 minutes, which becomes 60 and reads 1 ч. 3630 rounds
    // to 61 and reads 1 ч 1 мин. A zero minute part after an hour is left out.
    EXPECT_EQ(dr::roulette_duration(29), "0 мин");
    EXPECT_EQ(dr::roulette_duration(90), "2 мин");
    EXPECT_EQ(dr::roulette_duration(3570), "1 ч");
    EXPECT_EQ(dr::roulette_duration(3600), "1 ч");
    EXPECT_EQ(dr::roulette_duration(3630), "1 ч 1 мин");
    EXPECT_EQ(dr::roulette_duration(5400), "1 ч 30 мин");
    using gc::frames::NoticeKind;

    struct Case
    {
        NoticeKind kind;
        std::optional<std::uint64_t> until;
        std::optional<std::uint64_t> secs;
        std::string text;
    };

    // A mute without until is worded as permanent; with until the line drops навсегда but doesn't
    // give the end. A roulette notice without secs has no term to word and falls back to the plain
    // mute line.
    const std::vector<Case> cases = {
        {NoticeKind::Muted, std::nullopt, std::nullopt, "N не может писать в общий чат навсегда."},
        {NoticeKind::Muted, 99, std::nullopt, "N не может писать в общий чат."},
        {NoticeKind::Banned, std::nullopt, std::nullopt, "N отключён от общего чата навсегда."},
        {NoticeKind::Unmuted, std::nullopt, std::nullopt, "N снова может писать в общий чат."},
        {NoticeKind::Unbanned, std::nullopt, std::nullopt, "N снова может заходить в общий чат."},
        {NoticeKind::Roulette, std::nullopt, 90, "N проиграл в нашу рулетку и помолчит 2 мин."},
        {NoticeKind::Roulette, 5, std::nullopt, "N не может писать в общий чат."},
    };
    for (const auto& c : cases)
    {
        // The 7 is the time passed in by the caller and has to come out as ts; the 1 is the
        // notice's own sequence number and must not turn up in n.
        const auto line = dr::notice_line(gc::frames::server::Notice{1, c.kind, "N", c.until, c.secs}, 7);
        EXPECT_EQ(line.msg, c.text);
        EXPECT_EQ(line.ts, 7u);
        EXPECT_FALSE(line.n);
        ASSERT_TRUE(line.parts);
        EXPECT_EQ(line.ch, ruzad_ived::plugins::chat::message::ChatChannel::Global);
    }
}

TEST(ReconnectDelays, step_up_and_stretch_below_one_and_a_half_times)
{
    using std::chrono::seconds;
    // Attempts 0 and 1 share the first step, and from 5 on the delay stays at 30 s, which the row
    // for 9 confirms.
    const std::vector<std::pair<std::uint32_t, seconds>> steps = {
        {0, seconds(1)},
        {1, seconds(1)},
        {2, seconds(2)},
        {3, seconds(5)},
        {4, seconds(15)},
        {5, seconds(30)},
        {9, seconds(30)}};
    for (const auto& [attempts, base] : steps)
    {
        EXPECT_EQ(dr::base_delay(attempts), base) << attempts;
        EXPECT_EQ(dr::stretched_delay(base, 0.0, std::nullopt), base);
        // The fraction just below 1 gives nearly the longest stretch. The bound is computed in
        // milliseconds because whole seconds would truncate: 1 s * 3 / 2 is 1 s again, while 1000
        // ms gives 1500 ms.
        EXPECT_LT(dr::stretched_delay(base, 0.9999999, std::nullopt), std::chrono::milliseconds(base) * 3 / 2);
        // No stretched delay reaches 45 s, so a floor of 60 s is the delay.
        EXPECT_EQ(dr::stretched_delay(base, 0.9999999, seconds(60)), seconds(60));
    }
}

TEST(SocketAddress, maps_only_the_exact_lower_case_schemes)
{
    EXPECT_EQ(dr::socket_address("https://chat.example"), "wss://chat.example/ws");
    EXPECT_EQ(dr::socket_address("http://127.0.0.1:5"), "ws://127.0.0.1:5/ws");
    // Only an exact lower-case prefix is replaced; anything else keeps its scheme. The path is
    // appended without looking at the end of the address, so a trailing slash gives two in a row
    // and an empty address gives just /ws.
    EXPECT_EQ(dr::socket_address("HTTPS://chat.example"), "HTTPS://chat.example/ws");
    EXPECT_EQ(dr::socket_address("wss://x"), "wss://x/ws");
    EXPECT_EQ(dr::socket_address("https://x/"), "wss://x//ws");
    EXPECT_EQ(dr::socket_address(""), "/ws");
}

TEST(NickKey, trims_and_lowers_the_full_unicode_mapping)
{
    // Lowering has to cover Cyrillic, Ё included, which an ASCII-only conversion would leave as it
    // is.
    EXPECT_EQ(dr::nick_key("  ЁжИк \t"), "ёжик");
    EXPECT_EQ(dr::nick_key("Abc"), dr::nick_key("aBC "));
}

TEST(CredentialsFingerprint, follows_the_nick_and_the_first_session_cookie)
{
    using gc::requests::ChatCredentials;
    // The third credential is the same in each call, so only the nick and the cookie can make two
    // fingerprints differ.
    const auto fp = [](std::string nick, std::string cookie) {
        return gc::requests::credentials_fingerprint(ChatCredentials{std::move(nick), std::move(cookie), "1"});
    };
    // Other cookies, the position in the header and spaces around the name or value don't count;
    // both sides reduce to the value s1.
    EXPECT_EQ(fp("N", "a=1; ZadurAruv=s1"), fp("N", " ZadurAruv = s1 ;b=2"));
    EXPECT_NE(fp("N", "ZadurAruv=s1"), fp("N", "ZadurAruv=s2"));
    EXPECT_NE(fp("N", "ZadurAruv=s1"), fp("M", "ZadurAruv=s1"));
    EXPECT_EQ(fp("N", "ZadurAruv=s1; ZadurAruv=s2"), fp("N", "ZadurAruv=s1"));
    // A header without the session cookie must not look like one whose session cookie is empty.
    EXPECT_NE(fp("N", "other=1"), fp("N", "ZadurAruv="));
}

TEST(LongPollWire, encodes_the_sid_and_reads_batches)
{
    namespace tr = gc::transport;
    // A space is written as +, so a literal plus has to become %2B or it would be read back as a
    // space.
    EXPECT_EQ(tr::form_encode("a+b c&d"), "a%2Bb+c%26d");
    const auto batch = tr::read_poll_batch(R"({"cursor":7,"frames":[{"t":"pong"},{"t":"nope"},{"t":"ack"}],"x":1})");
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->cursor, 7u);
    // Of the three frames the one with an unknown tag is dropped, and the rest of the batch
    // survives along with its cursor.
    EXPECT_EQ(batch->frames.size(), 2u);
    // The same batch may come as an array, with the cursor first and the frames second.
    const auto array = tr::read_poll_batch("[9,[]]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->cursor, 9u);
    EXPECT_TRUE(tr::read_poll_batch(R"({"cursor":18446744073709551615,"frames":[]})"));
    // Damage to the envelope refuses the batch as a whole, unlike a bad frame inside it: a missing
    // member, a cursor that isn't a non-negative integer, text after the value, or a repeated
    // cursor or frames.
    for (const std::string bad :
         {R"({"cursor":1})",
          R"({"cursor":-1,"frames":[]})",
          R"({"cursor":1.5,"frames":[]})",
          R"({"cursor":"1","frames":[]})",
          R"({"cursor":1,"frames":[]} x)",
          "",
          R"({"cursor":1,"cursor":2,"frames":[]})",
          R"({"cursor":1,"frames":[],"frames":[]})"})
    {
        EXPECT_FALSE(tr::read_poll_batch(bad)) << bad;
    }
    // A skipped member may repeat; a key repeated inside a frame keeps its last value.
    const auto skipped = tr::read_poll_batch(
        R"({"x":1,"cursor":3,"x":{"y":1,"y":2},"frames":[{"t":"leave","seq":1,"nick":"a","nick":"b"}]})");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->cursor, 3u);
    ASSERT_EQ(skipped->frames.size(), 1u);
    const auto* leave = std::get_if<gc::frames::server::Leave>(&skipped->frames[0]);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->nick, "b");
    // Member order is free, unknown members are skipped and trailing blanks are allowed. Any
    // readable frame passes as hello here, so a caller can't take its kind for granted.
    const auto opened = tr::read_session_opened(R"({"hello":{"t":"pong"},"sid":"s","x":[]} )");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->sid, "s");
    EXPECT_FALSE(tr::read_session_opened(R"({"hello":{"t":"pong"}})"));
    // An unreadable hello refuses the whole answer, whereas a poll batch merely drops such a
    // frame.
    EXPECT_FALSE(tr::read_session_opened(R"({"sid":"s","hello":{"t":"nope"}})"));
    EXPECT_FALSE(tr::read_session_opened(R"({"sid":"s","hello":{"t":"pong"}}trailing)"));
    // Repeating sid is refused even though both values are equal.
    EXPECT_FALSE(tr::read_session_opened(R"({"sid":"s","sid":"s","hello":{"t":"pong"}})"));
    EXPECT_FALSE(tr::read_session_opened(R"({"sid":"s","hello":{"t":"pong"},"hello":{"t":"pong"}})"));
    EXPECT_TRUE(tr::read_session_opened(R"({"sid":"s","x":1,"x":{"k":1,"k":2},"hello":{"t":"pong"}})"));
}

} // namespace

} // namespace texts_test
