/*
 * Exercises the chat message model from four sides: cutting a text to its length limit, writing
 * and reading one message as JSON, naming the kind of a system line, and reading back whole
 * history texts. Many cases work by comparison instead of a fixed answer: a line goes through
 * parse_chat_message as written and again with a blank added by spaced, and the two results must
 * match. The history cases build a text from chat_message_to_json lines, work out the expected
 * list with a plain loop, and compare it with recent_chat_per_channel or read_history_messages.
 * The cases share no state, so their order doesn't matter.
 */
#include "ruzad_ived/plugins/chat/message.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace message_test
{

namespace
{

using namespace ruzad_ived::plugins::chat::message;

TEST(ChatLineBound, cuts_the_text_at_the_docks_limit_in_utf16_units_never_inside_a_character)
{
    const auto repeat = [](std::string_view piece, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
        {
            out += piece;
        }
        return out;
    };
    const std::size_t limit = MAX_LINE_TEXT_UNITS;
    // The character takes four bytes in UTF-8 but two units in UTF-16, so a count of bytes or of
    // code points would give a different cut from the one expected here.
    const std::string_view astral = "\U0001F600"; // two UTF-16 units

    struct Case
    {
        const char* name;
        std::string text;
        std::string kept;
    };

    // The last row needs an even limit. With a limit of 10 it holds "a" and five pairs, 11 units;
    // the fifth pair would take units 10 and 11, so it goes as a whole and 9 units stay. With an
    // odd limit the same text would fit and the row would fail.
    const std::vector<Case> cases = {
        {"short", "привет", "привет"},
        {"at the limit", std::string(limit, 'a'), std::string(limit, 'a')},
        {"one past", std::string(limit + 1, 'a'), std::string(limit, 'a')},
        {"cyrillic one past", repeat("ж", limit + 1), repeat("ж", limit)},
        {"astral at the limit", repeat(astral, limit / 2), repeat(astral, limit / 2)},
        {"astral one past", repeat(astral, limit / 2 + 1), repeat(astral, limit / 2)},
        {"an astral character across the limit", "a" + repeat(astral, limit / 2), "a" + repeat(astral, limit / 2 - 1)},
    };
    for (const auto& c : cases)
    {
        ChatMessage message;
        message.msg = c.text;
        // The message is changed in place, so the check below reads the same object that was
        // filled from the case.
        bound_line_text(message);
        EXPECT_EQ(message.msg, c.kept) << c.name;
    }
}

TEST(ChatMessageJson, minimal_message_has_exactly_ch_ts_n_msg)
{
    ChatMessage message;
    message.ch = ChatChannel::Loc;
    message.ts = 1;
    message.msg = "x";
    // Comparing the whole string pins the key order as well as the content. A missing sender is
    // still written, as null, while the other unset fields leave no key behind.
    EXPECT_EQ(chat_message_to_json(message), R"({"ch":"loc","ts":1,"n":null,"msg":"x"})");
}

TEST(ChatMessageJson, writes_optional_data_only_when_set_and_round_trips)
{
    ChatMessage message;
    message.ch = ChatChannel::Whisper;
    message.ts = 42;
    message.stime = ServerTime{12, 34, 56};
    message.n = "Ник";
    message.msg = "a\"b\\c\n\x01";
    message.self = true;
    message.to = {"A1", "B2"};
    message.sys = SystemKind::DnvMarket;
    message.alert = true;
    message.notice = true;
    // One part of each kind, in an order the output must keep. PartUntil without a time writes
    // "at":null instead of dropping the key.
    message.parts = std::vector<MsgPart>{PartText{"s"}, PartLink{"t", "h"}, PartPlayer{"p"}, PartUntil{}};
    message.m = true;
    message.roll = 7;
    const auto text = chat_message_to_json(message);
    EXPECT_EQ(
        text,
        R"({"ch":"whisper","ts":42,"stime":[12,34,56],"n":"Ник","msg":"a\"b\\c\n\u0001","self":true,)"
        R"("to":["A1","B2"],"sys":"dnvMarket","alert":true,"notice":true,"parts":[{"t":"text","s":"s"},)"
        R"({"t":"link","text":"t","href":"h"},{"t":"player","nick":"p"},{"t":"until","at":null}],"m":true,"roll":7})");
    // Reading the text back must restore each field, so a field added to the message but forgotten
    // by the writer or the reader shows up here once it is set above.
    EXPECT_EQ(parse_chat_message(text), message);
    // The value is a nlohmann::json object, which sorts its keys, so "alert" comes first here
    // although the text starts with "ch". The 14 characters compared run up to and including the
    // first comma.
    EXPECT_EQ(chat_message_to_value(message).dump().substr(0, 14), R"({"alert":true,)");

    ChatMessage empty_parts;
    // A list that is set but empty differs from no list: it is written as []. An empty recipient
    // list, by contrast, leaves no key at all.
    empty_parts.parts = std::vector<MsgPart>{};
    EXPECT_NE(chat_message_to_json(empty_parts).find(R"("parts":[])"), std::string::npos);
}

TEST(ChatMessageJson, the_event_value_dumps_as_its_text_read_back)
{
    // A well-formed message and messages whose sender, text or part hold
    // bytes that are not UTF-8.
    const std::string bad = "x\xFF\xC3y";
    // The starting message is read from text so that the three broken copies below differ from a
    // known good one in a single field each.
    const auto read = parse_chat_message(
        R"({"ch":"whisper","ts":42,"stime":[12,34,56],"n":"Ник","msg":"a\"b\\c\n\u0001 ё","to":["A1","B2"],)"
        R"("parts":[{"t":"text","s":"s"},{"t":"link","text":"t","href":"h"}]})");
    ASSERT_TRUE(read);
    const ChatMessage plain = *read;
    ChatMessage bad_sender = plain;
    bad_sender.n = bad;
    ChatMessage bad_text = plain;
    bad_text.msg = bad;
    ChatMessage bad_part = plain;
    bad_part.parts = std::vector<MsgPart>{PartText{bad}, PartPlayer{bad}};
    for (const ChatMessage& message : {plain, bad_sender, bad_text, bad_part})
    {
        // Parsing and dumping again sorts the keys, which removes the difference in order between
        // the text and the value. Both dump calls use the default handler, which throws on bytes
        // that are not UTF-8, so the broken bytes must already be replaced in the value and in the
        // text alike.
        const std::string read_back = nlohmann::json::parse(chat_message_to_json(message)).dump();
        EXPECT_EQ(chat_message_to_value(message).dump(), read_back) << read_back;
    }
}

TEST(ChatMessageJson, reading_rules)
{
    struct Case
    {
        std::string text;
        bool reads;
    };

    // The rows pin limits that are easy to loosen by accident. Time fields are bytes, not clock
    // values, so 61 minutes read and 256 does not. Null stands for "absent" in stime, n, sys,
    // parts and roll, but is refused for self and to. Unknown keys are skipped, repeated known
    // keys are refused. The array form goes by position in the written key order: five elements
    // are enough, four are too few, and a fourteenth is one more than the thirteen fields.
    const std::vector<Case> cases = {
        {R"({"ch":"loc","ts":1,"msg":"x"})", true},
        {R"({"ch":{"loc":null},"ts":1,"msg":"x","extra":[1,{"a":2}]})", true},
        {R"({"ch":"loc","ts":1,"msg":"x","stime":[25,61,61]})", true},
        {R"({"ch":"loc","ts":1,"msg":"x","stime":[256,0,0]})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","stime":[1,2]})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","stime":null,"n":null,"sys":null,"parts":null,"roll":null})", true},
        {R"({"ch":"loc","ts":1,"msg":"x","self":null})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","to":null})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","to":[1]})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","sys":"notAKind"})", false},
        {R"({"ch":"Loc","ts":1,"msg":"x"})", false},
        {R"({"ch":"loc","ts":-1,"msg":"x"})", false},
        {R"({"ch":"loc","ts":1.5,"msg":"x"})", false},
        {R"({"ch":"loc","ts":"1","msg":"x"})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","roll":256})", false},
        {R"({"ch":"loc","ts":1,"msg":"x","ts":2})", false},
        {R"({"ch":"loc","msg":"x"})", false},
        {R"({"ch":"loc","ts":1,"msg":"x"} x)", false},
        {R"(["loc",1,null,"N","x"])", true},
        {R"(["loc",1,null,"N"])", false},
        {R"(["loc",1,null,null,"x",false,[],null,false,false,null,false,null,1])", false},
        {"   ", false},
        {"", false},
        {"{torn", false},
    };
    for (const auto& c : cases)
    {
        // Only success or failure is compared here; the values read are checked by the round trips
        // in the other cases.
        EXPECT_EQ(parse_chat_message(c.text).has_value(), c.reads) << c.text;
    }
}

// The line with a blank after its first brace: the same JSON, which the
// quick reader of written lines leaves to the full one.
std::string spaced(std::string line)
{
    // front() must not be called on an empty string, hence the first test. Lines that don't open
    // with a brace, such as the array form, come back unchanged.
    if (!line.empty() && line.front() == '{')
    {
        line.insert(1, " ");
    }
    return line;
}

TEST(ChatMessageJson, written_lines_read_the_same_by_the_quick_and_the_full_reader)
{
    std::vector<ChatMessage> messages;
    // The remainders of i switch the optional fields on and off in different rhythms, so each
    // channel gets its own mix of present and absent fields. A new channel joins the loop through
    // CHANNEL_COUNT.
    for (std::size_t i = 0; i < CHANNEL_COUNT; ++i)
    {
        ChatMessage message;
        message.ch = static_cast<ChatChannel>(i);
        // Covers a stamp of a single zero as well as stamps of thirteen digits.
        message.ts = i == 0 ? 0 : 1'738'368'000'000 + i;
        message.msg = i % 2 == 0 ? "Привет, мир" : "";
        if (i % 3 == 0)
        {
            // At i = 3 the sender is set but empty, which must come back as "" and not as null.
            message.n = i == 3 ? "" : "Ник" + std::to_string(i);
        }
        if (i % 2 == 1)
        {
            // 255 is the largest value a time field can hold, and both readers must accept it
            // although no clock shows it.
            message.stime = ServerTime{0, static_cast<std::uint8_t>(i), 255};
        }
        message.self = i % 4 == 1;
        message.sys = i % 5 == 2 ? std::optional(static_cast<SystemKind>(i)) : std::nullopt;
        message.alert = i % 3 == 1;
        message.notice = i % 3 == 2;
        message.m = i % 2 == 0;
        if (i % 4 == 3)
        {
            // A roll of 0 is a value, not an absence: at i = 3 it must be written and read back as
            // 0, while at i = 7 the top of the byte range is tried.
            message.roll = static_cast<std::uint8_t>(i == 7 ? 255 : 0);
        }
        messages.push_back(message);
    }
    ChatMessage largest;
    // The largest stamp has twenty digits, 18446744073709551615, and must not overflow while it is
    // being read. The text adds a four-byte character and byte 0x7F, which JSON allows unescaped.
    largest.ts = std::numeric_limits<std::uint64_t>::max();
    largest.msg = "🙂 ё \x7f";
    messages.push_back(largest);
    for (const auto& message : messages)
    {
        const auto line = chat_message_to_json(message);
        // Comparing with the original message, not just with the other reader, catches a mistake
        // that both readers share.
        EXPECT_EQ(parse_chat_message(line), message) << line;
        EXPECT_EQ(parse_chat_message(spaced(line)), message) << line;
    }

    // Lines in the written shape that the full reader judges; both answer alike.
    const std::vector<std::string> shaped = {
        R"({"ch":"loc","ts":18446744073709551616,"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":01,"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":0,"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":1e3,"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":1,"stime":[1,2,256],"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":1,"stime":[1,2],"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","roll":256})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","roll":0})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","self":true,"self":true})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","self":false})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","m":true,"roll":1,"m":true})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","sys":"notAKind"})",
        R"({"ch":"nowhere","ts":1,"n":null,"msg":"x"})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x"}{})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"tab	in"})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"quote " in"})",
        R"({"ch":"loc","ts":1,"n":7,"msg":"x"})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x","to":["A"]})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"x)",
        // Escapes and control characters inside the eight-byte blocks too.
        R"({"ch":"loc","ts":1,"n":null,"msg":"0123456789\nabcdefgh"})",
        R"({"ch":"loc","ts":1,"n":null,"msg":"01234567\"89abcdefgh"})",
        std::string(R"({"ch":"loc","ts":1,"n":null,"msg":"0123456789)") + "\x01" + R"(abcdefgh"})",
        std::string(R"({"ch":"loc","ts":1,"n":null,"msg":"012345678)") + "\x1F" + R"( ~abcdefgh"})",
        std::string(R"({"ch":"loc","ts":1,"n":null,"msg":"0123456789 )") + "\x7F" + R"( !abcdefgh"})",
        std::string(R"({"ch":"loc","ts":1,"n":null,"msg":"Привет0123456789)") + "\xD0" + R"(abcdefgh"})",
        std::string(R"({"ch":"loc","ts":1,"n":null,"msg":")") + "\xC3\x28" + "\"}",
        std::string(R"({"ch":"loc","ts":1,"n":null,"msg":")") + "\xED\xA0\x80" + "\"}",
    };
    for (const auto& line : shaped)
    {
        // Two refused lines compare equal as empty optionals, so this asks for the same verdict
        // and, where the line reads, the same content. The stamp 18446744073709551616, one past
        // the 64-bit range, is a line where a reader that wraps around would give itself away.
        EXPECT_EQ(parse_chat_message(line), parse_chat_message(spaced(line))) << line;
    }
}

TEST(ChatMessageJson, quick_reader_stops_at_every_place_in_its_eight_and_sixteen_byte_blocks)
{
    // A quote, an escape, a control character or a broken letter at every
    // offset of a message read eight or sixteen bytes at a time, after
    // plain letters or two-byte ones (so that a two-byte letter also spans
    // a block's end); the line ends after the piece or goes on. Both
    // readers answer alike.
    const std::string pieces[] = {
        "\"",
        "\\n",
        "\\\"",
        std::string(1, '\x01'),
        std::string(1, '\x1F'),
        " ",
        "\x7F",
        "ё",
        "\xD0",
        "\xE2\x82",
        "€",
        "\xC0\x80",
        "\xC1\xBF",
        "\x80",
        "ё\x80",
    };
    std::vector<std::pair<std::string, std::size_t>> places;
    // The lead-ins are 0, 1, 8 and 9 bytes long, so two-byte letters start at even and at odd
    // places. In "xёжик" the last letter takes bytes 7 and 8 of the message and so lies across the
    // end of the first eight bytes.
    for (const std::string_view lead_in : {"", "x", "ёжик", "xёжик"})
    {
        // Offsets 0 to 33 carry the piece through two whole sixteen-byte blocks and just into a
        // third, so the first, middle and last byte of a block are all met.
        for (std::size_t offset = 0; offset <= 33; ++offset)
        {
            places.emplace_back(lead_in, offset);
        }
    }
    // Fifteen pieces at 136 places, with and without a tail, whole and cut, make 8160 lines, each
    // read twice. Adding a piece adds 544 lines.
    for (const auto& piece : pieces)
    {
        for (const auto& [lead_in, offset] : places)
        {
            for (const bool tail : {false, true})
            {
                std::string body(lead_in);
                body.append(offset, 'x');
                body += piece;
                if (tail)
                {
                    body += "Привет all";
                }
                const std::string line = R"({"ch":"loc","ts":1,"n":null,"msg":")" + body + "\"}";
                EXPECT_EQ(parse_chat_message(line), parse_chat_message(spaced(line))) << line;
                // The closing quote and brace are missing, so the input may end in the middle of a
                // block or of a letter, as it does after a lone 0xD0. A reader that takes eight or
                // sixteen bytes at once has to notice the end first.
                const std::string cut = R"({"ch":"loc","ts":1,"n":null,"msg":")" + body;
                EXPECT_EQ(parse_chat_message(cut), parse_chat_message(spaced(cut))) << cut;
            }
        }
    }
    // Stamps of nineteen, twenty and twenty-one digits, inside the 64-bit
    // range and past it.
    for (const std::string_view ts :
         {"9999999999999999999",
          "18446744073709551615",
          "18446744073709551616",
          "99999999999999999999",
          "100000000000000000000",
          "0",
          "00",
          "12345678",
          "123456789",
          "1234567890123456",
          "12345678901234567",
          "01234567",
          "012345678",
          "1234567a",
          "12345678.5",
          "1234567890123456e3"})
    {
        // Lengths of 8, 9, 16 and 17 digits sit on both sides of an eight-digit step. A leading
        // zero, as in "00" or "01234567", is not a JSON number, so a reader that merely adds up
        // digits would differ from the full one.
        const std::string line = R"({"ch":"loc","ts":)" + std::string(ts) + R"(,"n":null,"msg":"x"})";
        EXPECT_EQ(parse_chat_message(line), parse_chat_message(spaced(line))) << line;
    }
    // Channel names that share a beginning.
    for (const std::string_view ch :
         {"global",
          "global_whisper",
          "global_trade",
          "globa",
          "global_",
          "loc\\u0020",
          "Loc",
          "whisper ",
          "globalwhisper"})
    {
        const std::string line = R"({"ch":")" + std::string(ch) + R"(","ts":1,"n":null,"msg":"x"})";
        EXPECT_EQ(parse_chat_message(line), parse_chat_message(spaced(line))) << line;
    }
    // Agreement alone would also hold if both readers stopped at "global", so the channel itself
    // is checked once.
    EXPECT_EQ(
        parse_chat_message(R"({"ch":"global_whisper","ts":1,"n":null,"msg":"x"})")->ch,
        ChatChannel::GlobalWhisper);
    const std::string stime = R"({"ch":"loc","ts":1,"stime":[255,0,256],"n":null,"msg":"x"})";
    EXPECT_EQ(parse_chat_message(stime), parse_chat_message(spaced(stime)));
    // The comparison above would pass if both readers took 256 and wrapped it to 0; this line
    // demands the refusal.
    EXPECT_FALSE(parse_chat_message(stime));
}

TEST(ChatMessageJson, recipient_string_reads_as_one_element_list_written_as_array)
{
    const auto message = parse_chat_message(R"({"ch":"whisper","ts":1,"msg":"x","to":"A"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->to, std::vector<std::string>{"A"});
    // The single string is accepted on input only. Writing the message again gives the array form,
    // so a file rewritten through these functions ends up with one shape.
    EXPECT_NE(chat_message_to_json(*message).find(R"("to":["A"])"), std::string::npos);
    const auto no_sender = parse_chat_message(R"({"ch":"loc","ts":1,"msg":"x","to":[]})");
    ASSERT_TRUE(no_sender);
    // An empty list in the input is read like a missing one, so it disappears when the message is
    // written, while the missing sender turns into an explicit null.
    EXPECT_EQ(chat_message_to_json(*no_sender), R"({"ch":"loc","ts":1,"n":null,"msg":"x"})");
}

TEST(MsgPartJson, reading_rules)
{
    struct Case
    {
        std::string json;
        std::optional<MsgPart> part;
    };

    // "t" picks the kind, matched by exact case, and may stand anywhere in the object; keys that
    // the kind doesn't use are ignored. The two forms differ for a missing time: {"t":"until"}
    // reads, but ["until"] does not, because the array form needs its exact number of elements.
    const std::vector<Case> cases = {
        {R"({"s":"x","t":"text"})", PartText{"x"}},
        {R"({"t":"until"})", PartUntil{}},
        {R"({"t":"until","at":null})", PartUntil{}},
        {R"({"t":"until","at":5})", PartUntil{5}},
        {R"({"t":"until","at":-5})", std::nullopt},
        {R"({"t":"until","at":1.5})", std::nullopt},
        {R"({"t":"Text","s":"x"})", std::nullopt},
        {R"({"t":"text","text":"x"})", std::nullopt},
        {R"({"t":"link","text":"a"})", std::nullopt},
        {R"({"t":"player","nick":"N","href":"h"})", PartPlayer{"N"}},
        {R"({"s":"x"})", std::nullopt},
        {R"(["link","a","b"])", PartLink{"a", "b"}},
        {R"(["until",null])", PartUntil{}},
        {R"(["until"])", std::nullopt},
        {R"(["text","x","y"])", std::nullopt},
        {R"([])", std::nullopt},
        {R"("text")", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(msg_part_from_json(nlohmann::json::parse(c.json)), c.part) << c.json;
    }
    // A repeated key inside a part can only be tested through the text, since
    // nlohmann::json::parse keeps just the last of two equal keys and msg_part_from_json would
    // never see the first.
    EXPECT_FALSE(parse_chat_message(R"({"ch":"loc","ts":1,"msg":"x","parts":[{"t":"text","t":"text","s":"x"}]})"));
    // One unreadable part refuses the whole message; it isn't dropped from the list.
    EXPECT_FALSE(parse_chat_message(R"({"ch":"loc","ts":1,"msg":"x","parts":[{"t":"text","s":"x"},{"t":"x"}]})"));
}

TEST(ParseStamp, reads_only_the_time)
{
    // The channel and the text here would make parse_chat_message fail, yet the stamp is still
    // given. A caller can't take a stamp as proof that the line reads.
    EXPECT_EQ(parse_stamp(R"({"ts":5,"ch":"nonsense","msg":7})"), 5u);
    // In an array the stamp is the first element here, unlike the array form of a message, where
    // the channel comes first and the time second.
    EXPECT_EQ(parse_stamp("[9]"), 9u);
    // A repeated stamp gives nothing; neither the first nor the last one wins.
    EXPECT_EQ(parse_stamp(R"({"ts":5,"ts":6})"), std::nullopt);
    EXPECT_EQ(parse_stamp(R"({"msg":"x"})"), std::nullopt);
}

TEST(ClassifySystemLine, rules_in_order)
{
    struct Case
    {
        std::string text;
        std::optional<SystemKind> kind;
    };

    // Several rows satisfy more than one rule and so fix the order. The bot attack line also names
    // the sacrificial stone, but Boss wins. A lottery announced as a random event is RandomEvent,
    // while the lottery line by itself is Lottery. Rows giving nullopt hold only part of what a
    // rule asks for, such as damage without durability. Moving a rule can change these answers
    // without any change to its own words.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"ВЫ ПОЛУЧИЛИ ДОСТИЖЕНИЕ", SystemKind::Achievement},
        {"Результат обыска бота: Вещь «Кольцо»", SystemKind::Loot},
        {"Получено боевого опыта: 12", SystemKind::Experience},
        {"Вещь повреждена, долговечность 1", SystemKind::Durability},
        {"Вещь повреждена", std::nullopt},
        {"Вам передан предмет", SystemKind::Gift},
        {"Вы успешно продали предмет", SystemKind::Numismatics},
        {"Случайное событие! Лотерея началась", SystemKind::RandomEvent},
        {"Случайное событие! Бот напал на игрока Ник. Жертвенный камень", SystemKind::Boss},
        {"Случайное событие! Отпирающее заклинание", SystemKind::UnlockSpell},
        {"Случайное событие! Жертвенный камень", SystemKind::SacrificialStone},
        {"Курс NV/DNV: новая заявка (dnv)", SystemKind::DnvMarket},
        {"Покупайте (dnv)", SystemKind::Advert},
        {"Задание доступно до 23:59 воскресенья", SystemKind::FridayBuff},
        {"Задание доступно", std::nullopt},
        {"Началась лотерея", SystemKind::Lottery},
        {"Ратуша", SystemKind::TownHall},
        {"Форпосты атакованы", SystemKind::Siege},
        {"мародёр", std::nullopt},
        {"Торги на бирже", SystemKind::Exchange},
        {"Сообщение из рынка", SystemKind::Market},
        {"Ваш лот «Меч» куплен", SystemKind::Auction},
        {"Ваш лот куплен", std::nullopt},
        {"Турнир начался", SystemKind::Tournament},
        {"Вход в лабиринт открыт", SystemKind::Labyrinth},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(classify_system_line(c.text), c.kind) << c.text;
    }
}

TEST(ChatHistoryReaders, recent_lines_of_a_long_file_are_the_newest_of_each_channel_in_file_order)
{
    // Lines enough for several of the reader's blocks, a few that do not
    // read among them; the answer is what a forward read keeping the
    // newest of each channel gives.
    std::string text;
    std::vector<ChatMessage> written;
    for (std::size_t i = 0; i < 12'000; ++i)
    {
        // Twelve of the 12'000 lines are unreadable. They go into the text but not into written,
        // so the reader must pass over them without counting them against a channel.
        if (i % 1000 == 7)
        {
            text += "not a line\n";
            continue;
        }
        ChatMessage message;
        // The squared index spreads the channels unevenly, so they fill up at different points of
        // the backward walk instead of in step.
        message.ch = static_cast<ChatChannel>((i * i + i / 3) % GAME_CHANNEL_COUNT);
        message.ts = 1'000 + i;
        message.msg = "строка " + std::to_string(i);
        text += chat_message_to_json(message) + "\n";
        written.push_back(message);
    }
    for (const std::size_t per_channel : {1UZ, 300UZ, 600UZ, 1'000UZ, 5'000UZ})
    {
        std::vector<ChatMessage> expected;
        // One counter for each channel value, not just for the game channels, so that any
        // ChatChannel can serve as an index.
        std::array<std::size_t, CHANNEL_COUNT> left{};
        left.fill(per_channel);
        for (auto message = written.rbegin(); message != written.rend(); ++message)
        {
            auto& count = left[static_cast<std::size_t>(message->ch)];
            if (count > 0)
            {
                --count;
                expected.push_back(*message);
            }
            // All messages here are on game channels, so this total is reached exactly when each
            // of those channels is full, and older lines could add nothing.
            if (expected.size() == per_channel * GAME_CHANNEL_COUNT)
            {
                break;
            }
        }
        // The walk collects the newest first, but the reader answers in file order.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(recent_chat_per_channel(text, per_channel).messages(), expected) << per_channel;
    }
}

TEST(ChatHistoryReaders, recent_lines_whose_texts_fill_several_blocks_read_whole)
{
    // Some 12 MB of senders and texts, lengths varied so that lines meet the
    // end of the reader's text blocks at every offset: each kept line reads
    // back as it was written.
    std::string text;
    std::vector<ChatMessage> written;
    for (std::size_t i = 0; i < 6'000; ++i)
    {
        ChatMessage message;
        message.ch = static_cast<ChatChannel>(i % GAME_CHANNEL_COUNT);
        message.ts = 1'000 + i;
        if (i % 3 != 0)
        {
            message.n = "Игрок" + std::to_string(i);
        }
        // The run of letters is 1'000 to 2'999 long. For i = 1 it is 1'000 + 7919 % 2'000 = 2'919
        // letters "b". Since 7919 shares no factor with 2'000, each of the 2'000 lengths turns up
        // once in 2'000 lines. The index in front makes a mixed-up text show.
        message.msg = std::to_string(i) + std::string(1'000 + (i * 7919) % 2'000, static_cast<char>('a' + i % 26));
        text += chat_message_to_json(message) + "\n";
        written.push_back(message);
    }
    for (const std::size_t per_channel : {100UZ, 6'000UZ})
    {
        // The channels take turns, so the newest per_channel lines of each are simply the last
        // per_channel * GAME_CHANNEL_COUNT lines. The minimum covers the count of 6'000, which
        // asks for more than was written.
        const std::size_t kept = std::min(written.size(), per_channel * GAME_CHANNEL_COUNT);
        const std::vector<ChatMessage> expected(written.end() - static_cast<std::ptrdiff_t>(kept), written.end());
        EXPECT_EQ(recent_chat_per_channel(text, per_channel).messages(), expected) << per_channel;
    }
}

TEST(ChatHistoryReaders, recent_lines_of_every_form_read_as_each_line_alone)
{
    // The quick reader's form with each optional field, and forms only the
    // full reader takes, mixed on the same channels: each kept line is the
    // message that line reads as by itself.
    const std::vector<std::string> forms = {
        R"({"ch":"loc","ts":1,"n":null,"msg":""})",
        R"({"ch":"party","ts":2,"stime":[23,59,0],"n":"Ира","msg":"да ё","self":true})",
        R"({"ch":"system","ts":3,"n":null,"msg":"Началась лотерея","sys":"boss"})",
        R"({"ch":"system","ts":4,"n":null,"msg":"ничего"})",
        R"({"ch":"trade","ts":5,"n":"Бо","msg":"x","sys":"market","alert":true,"notice":true,"m":true,"roll":255})",
        R"({"ch":"whisper","ts":6,"n":"Ан","msg":"тихо","self":true,"to":["Бо","Ира"]})",
        R"({"ch":"clan","ts":7,"n":null,"msg":"a\"b\\c\u00e9"})",
        R"({"ch":"client","ts":8,"n":null,"msg":"p","parts":[{"t":"player","nick":"Бо"},["until",null]]})",
        R"( {"ch":"loc","ts":9,"n":"Бо","msg":"пробел"})",
        R"(["system",10,null,null,"Турнир начался"])",
        R"({"ch":"loc","ts":11,"n":"Бо","msg":"bad \xC3"})",
    };
    std::string text;
    std::vector<ChatMessage> lines;
    for (std::size_t round = 0; round < 3; ++round)
    {
        for (const auto& form : forms)
        {
            // Three rounds put the same channels in the text again and again, so small counts drop
            // lines of one form while keeping others of the same channel.
            text += form + "\n";
            // The last form doesn't read, because \x is no JSON escape and the raw string keeps
            // the backslash; it stays in the text but never enters the expected list.
            if (auto message = parse_chat_message(form))
            {
                // The history reader applies this rule to what it reads and parse_chat_message
                // alone does not, so the expected messages need it before they can be compared.
                apply_system_line_rule(*message);
                lines.push_back(std::move(*message));
            }
        }
    }
    for (const std::size_t per_channel : {1UZ, 2UZ, 10UZ, 1'000UZ})
    {
        std::vector<ChatMessage> expected;
        std::array<std::size_t, CHANNEL_COUNT> counts{};
        for (auto line = lines.rbegin(); line != lines.rend() && expected.size() < per_channel * GAME_CHANNEL_COUNT;
             ++line)
        {
            // The count is compared before it grows. With per_channel = 2 a channel's lines see 0,
            // 1, 2: the first two are kept and the third is not.
            if (counts[static_cast<std::size_t>(line->ch)]++ < per_channel)
            {
                expected.insert(expected.begin(), *line);
            }
        }
        const auto recent = recent_chat_per_channel(text, per_channel);
        // Must stop the test on a difference in size, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(recent.size(), expected.size()) << per_channel;
        for (std::size_t i = 0; i < recent.size(); ++i)
        {
            // Reads each message singly through channel and message, where the other cases take
            // the whole list from messages.
            EXPECT_EQ(recent.channel(i), expected[i].ch) << per_channel << " " << i;
            EXPECT_EQ(recent.message(i), expected[i]) << per_channel << " " << i;
        }
    }
}

TEST(ChatHistoryReaders, stored_boss_kind_that_no_longer_classifies_reads_without_sys)
{
    // The text has no line end, and its single line must still be found by the backward reader.
    const std::string line = R"({"ch":"system","ts":1,"n":null,"msg":"plain","sys":"boss"})";
    const auto recent = recent_chat_per_channel(line, 5).messages();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].sys, std::nullopt);
    const auto read = read_history_messages(line + "\n", 0, 5, false);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].second.sys, std::nullopt);
    // With a sender the stored kind stays.
    const auto sent =
        recent_chat_per_channel(R"({"ch":"system","ts":1,"n":"X","msg":"plain","sys":"boss"})", 5).messages();
    ASSERT_EQ(sent.size(), 1u);
    // The text is the same "plain" as above, so it is the sender that makes the difference.
    EXPECT_EQ(sent[0].sys, SystemKind::Boss);
}

std::string line_of(ChatChannel ch, std::uint64_t ts, bool masked = false)
{
    ChatMessage message;
    message.ch = ch;
    message.ts = ts;
    message.msg = "m";
    message.m = masked;
    return chat_message_to_json(message);
}

TEST(ChatHistoryReaders, recent_per_channel_keeps_the_newest_of_each_in_file_order)
{
    std::string text;
    for (std::uint64_t ts = 1; ts <= 5; ++ts)
    {
        text += line_of(ChatChannel::Loc, ts) + "\n";
    }
    // A line that doesn't read and an empty one: neither may take up a place. The lines around
    // them end with and without a carriage return.
    text += "garbage\r\n\n";
    text += line_of(ChatChannel::Trade, 6) + "\r\n";
    const auto recent = recent_chat_per_channel(text, 2).messages();
    std::vector<std::uint64_t> times;
    for (const auto& message : recent)
    {
        times.push_back(message.ts);
    }
    // With two places for each channel, stamps 1 to 3 fall out of the first one, while the trade
    // line keeps its own place.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{4, 5, 6}));
    EXPECT_TRUE(recent_chat_per_channel(text, 0).empty());
}

TEST(ChatHistoryReaders, recent_lines_keep_nothing_of_a_broken_or_dropped_line_read_before_them)
{
    // Read from the end: the newest trade line, then one more trade line
    // that its full channel drops, then a line that breaks off after its
    // message, then a bare line with none of the optional data.
    const std::string bare = R"({"ch":"loc","ts":1,"n":null,"msg":"bare"})";
    const std::string newest = R"({"ch":"trade","ts":4,"n":null,"msg":"newest"})";
    const std::string text = bare + "\n" + R"({"ch":"loc","ts":2,"stime":[1,2,3],"n":"Ann","msg":"cut")" + "\n" +
                             R"({"ch":"trade","ts":3,"stime":[4,5,6],"n":"Bob","msg":"full","self":true,"m":true})" +
                             "\n" + newest + "\n";
    const auto recent = recent_chat_per_channel(text, 1).messages();
    ASSERT_EQ(recent.size(), 2u);
    // With one place for each channel, the bare line shows up only if the broken line of the same
    // channel, met before it, did not use that place.
    EXPECT_EQ(recent[0], parse_chat_message(bare).value());
    EXPECT_EQ(recent[1], parse_chat_message(newest).value());
    EXPECT_EQ(recent[0].stime, std::nullopt);
    EXPECT_EQ(recent[0].n, std::nullopt);
}

TEST(ChatHistoryReaders, recent_stops_at_seven_times_the_count)
{
    std::string text;
    for (std::uint64_t ts = 0; ts < 10; ++ts)
    {
        text += line_of(static_cast<ChatChannel>(ts), ts) + "\n";
    }
    const auto recent = recent_chat_per_channel(text, 1).messages();
    // Ten lines on ten different channel values never fill a channel twice, so it is the total of
    // 1 * 7 that ends the walk. It takes stamps 9 down to 3, and the oldest one kept is 3.
    ASSERT_EQ(recent.size(), 7u);
    EXPECT_EQ(recent.front().ts, 3u);
}

TEST(ChatHistoryReaders, read_history_numbers_lines_from_the_start)
{
    const std::string text = line_of(ChatChannel::Loc, 0) + "\n" + line_of(ChatChannel::Loc, 1) + "\n" +
                             line_of(ChatChannel::Loc, 2) + "\n" + "bad\n" + line_of(ChatChannel::Loc, 4, true) + "\n" +
                             line_of(ChatChannel::Loc, 5) + "\n";
    const auto from3 = read_history_messages(text, 3, 10, false);
    ASSERT_EQ(from3.size(), 2u);
    EXPECT_EQ(from3[0].first, 4u);
    const auto unmasked = read_history_messages(text, 3, 1, true);
    ASSERT_EQ(unmasked.size(), 1u);
    EXPECT_EQ(unmasked[0].first, 5u);
    EXPECT_TRUE(read_history_messages(text, 0, 0, false).empty());
    EXPECT_EQ(read_history_messages(text, 0, 2, false).size(), 2u);
}

} // namespace

} // namespace message_test
