/*
 * Pins the chat wire format in both directions: server text becomes one alternative of a variant
 * or is refused whole, and client frames become exact JSON strings. Most checks are tables of
 * input and verdict, so a further rule usually means a further row. Text goes through
 * parse_server_frame, an already parsed value through decode_frame_value; the two part ways on
 * repeated keys. The last tests cover the error-code names and the JSON of moderation records,
 * where an optional without a value leaves no member behind.
 */
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace frames_test
{

namespace
{

namespace f = rozuz_ovezoz::plugins::global_chat::frames;
using f::ServerFrame;

// Pastes the roster and the version in as raw JSON, so a row can put a wrong type or an
// out-of-range number there while the rest stays valid; a refusal then comes from the pasted part.
// The limits carry no trade_every and no recheck_every, and keeps_every_field_of_the_records
// relies on that to see both read as empty.
std::string hello_with(std::string_view roster, std::string_view v = "3")
{
    return std::string(R"({"t":"hello","v":)") + std::string(v) +
           R"(,"you":{"nick":"N","level":5,"align":1},"roster":)" + std::string(roster) +
           R"(,"seq":1,"limits":{"max_len":300,"max_smileys":10,"rate_per_sec":1,"burst":3}})";
}

TEST(ParseServerFrame, reads_or_refuses_each_rule_of_the_wire)
{
    struct Case
    {
        std::string text;
        bool readable;
        // Position of the alternative in ServerFrame, so reordering the variant changes these
        // numbers. Refused rows leave the default 0, which is also the index of hello, but it
        // isn't compared for them.
        std::size_t kind = 0; // variant index when readable
    };

    // Numbers are tested at their edges: roll takes 255 but not 256 or -1, and seq takes
    // 18446744073709551615 but not one more. Null counts as absent for an optional member such as
    // nonce, clan or role, but is refused for a list such as roster or bans. A repeated key is
    // refused only if the frame or record reads it: text twice spoils a msg, while a whisper with
    // seq 9 and seq 10 is readable because seq is not among its members.
    const std::vector<Case> cases = {
        // tags and their place
        {R"({"seq":1,"nick":"a","t":"leave"})", true, 5},
        {R"({"t":"pong","x":[1,{"y":null}],"z":"w"})", true, 8},
        {R"({"t":"Leave","seq":1,"nick":"a"})", false},
        {R"({"t":1})", false},
        {R"({"t":null})", false},
        {R"({"t":{}})", false},
        {R"({"t":"pong","t":"pong"})", false},
        {R"({"seq":1,"nick":"a"})", false},
        {R"(["leave",1,"a"])", false},
        // integers
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"roll":255})", true, 1},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"roll":256})", false},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"roll":-1})", false},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":1.5})", false},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":"2"})", false},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":-1})", false},
        {R"({"t":"msg","seq":18446744073709551615,"from":"a","text":"b","at":2})", true, 1},
        {R"({"t":"msg","seq":18446744073709551616,"from":"a","text":"b","at":2})", false},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","text":"c","at":2})", false},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"roll":1,"roll":1})", false},
        // a skipped member is skipped whatever it holds, a repeat in it or of it
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"x":{"k":1,"k":2}})", true, 1},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"x":[{"k":1,"k":{"j":1,"j":2}}]})", true, 1},
        {R"({"t":"msg","seq":1,"from":"a","text":"b","at":2,"x":1,"x":"y"})", true, 1},
        {R"({"t":"whisper","seq":9,"seq":10,"from":"a","to":"b","text":"c","at":2})", true, 2},
        {R"({"t":"pong","x":{"a":1,"a":2},"x":3})", true, 8},
        {R"({"t":"pong","t":"leave","seq":1,"nick":"a"})", false},
        {R"({"t":"trade","seq":1,"from":"a","text":"b","at":2,"nonce":null,"roll":null})", true, 3},
        {R"({"t":"whisper","seq":9,"from":"a","to":"b","text":"c","at":2})", true, 2},
        // hello and its records
        {hello_with("[]"), true, 0},
        {hello_with("null"), false},
        {hello_with("[]", "4294967296"), false},
        {hello_with(R"([{"nick":"a","level":4294967295,"align":255,"clan":null,"role":null,"x":1}])"), true, 0},
        {hello_with(R"([{"nick":"a","level":-1,"align":0}])"), false},
        {hello_with(R"([{"nick":"a","level":5.0,"align":0}])"), false},
        {hello_with(R"([{"nick":"a","level":1,"align":256}])"), false},
        {hello_with(R"([{"nick":"a","level":1,"align":0,"role":"admin"}])"), false},
        {hello_with(R"([{"nick":"a","nick":"b","level":1,"align":0}])"), false},
        {hello_with(R"([{"nick":"a","level":1,"align":0,"clan":{"name":"c","sign":"s","sign":"t"}}])"), false},
        {hello_with(R"([{"nick":"a","level":1,"align":0,"extra":{"k":1,"k":2},"extra":[]}])"), true, 0},
        {hello_with(R"([{"nick":"a","level":1,"align":0,"clan":{"name":"c","sign":"s","x":{"k":1,"k":2}}}])"), true, 0},
        {hello_with(R"([{"nick":"a","level":1,"align":0,"clan":{"name":"c"}}])"), false},
        {R"({"t":"hello","v":3,"you":{"nick":"N","level":5,"align":1},"roster":[],"seq":1,)"
         R"("limits":{"max_len":300,"max_smileys":10,"rate_per_sec":1}})",
         false},
        // errors and codes
        {R"({"t":"error","code":"recheck_failed"})", true, 7},
        {R"({"t":"error","code":"AuthFailed"})", false},
        {R"({"t":"error","code":"Banned"})", false},
        {R"({"t":"error","code":"nope"})", false},
        // moderation
        {R"({"t":"mod_log","entries":[],"more":false})", true, 12},
        {R"({"t":"mod_log","entries":[]})", false},
        {R"({"t":"mod_log","entries":[],"more":1})", false},
        {R"({"t":"mod_state","bans":[{"nick":"a","at":1}],"mutes":[],"mods":[]})", true, 11},
        {R"({"t":"mod_state","bans":null,"mutes":[],"mods":[]})", false},
        {R"({"t":"mod_state","bans":[{"nick":"a"}],"mutes":[],"mods":[]})", false},
        {R"({"t":"notice","seq":1,"kind":"roulette","nick":"a","secs":29})", true, 9},
        {R"({"t":"notice","seq":1,"kind":"kicked","nick":"a"})", false},
        // text around the value
        {"{\"t\":\"pong\"}\n", true, 8},
        {"  \t{\"t\":\"pong\"}\r\n ", true, 8},
        {R"({"t":"pong"}{"t":"pong"})", false},
        {"", false},
        {"   ", false},
        {"not json", false},
    };
    for (const auto& c : cases)
    {
        const auto frame = f::parse_server_frame(c.text);
        // A wrong verdict ends the test here, since the index check below needs the two to agree;
        // the rows after it then don't run. The streamed text tells which row failed.
        ASSERT_EQ(frame.has_value(), c.readable) << c.text;
        if (frame)
        {
            EXPECT_EQ(frame->index(), c.kind) << c.text;
        }
    }
}

TEST(ParseServerFrame, keeps_every_field_of_the_records)
{
    // The nick is not ASCII, so this also shows UTF-8 passing through unchanged. All the optional
    // parts of a player are filled, and the comparison of whole records below notices if one is
    // lost.
    const auto frame = f::parse_server_frame(
        hello_with(R"([{"nick":"Ёж","level":7,"align":2,"clan":{"name":"C","sign":"s.gif"},"role":"mod"}])"));
    // Must stop the test on failure: the next line dereferences the optional, which is undefined
    // when it is empty.
    ASSERT_TRUE(frame);
    const auto& hello = std::get<f::server::Hello>(*frame);
    ASSERT_EQ(hello.roster.size(), 1u);
    EXPECT_EQ(hello.roster[0], (f::Player{"Ёж", 7, 2, f::Clan{"C", "s.gif"}, f::ChatRole::Mod}));
    // A limit missing from the text reads as no value, not as 0, so callers can tell the two
    // apart.
    EXPECT_FALSE(hello.limits.trade_every);
    EXPECT_FALSE(hello.limits.recheck_every);

    const auto error = f::parse_server_frame(R"({"t":"error","code":"banned","until":99,"retry_after":5,"id":"4"})");
    ASSERT_TRUE(error);
    // The positional values follow the declaration of Error, not the text: 5 is retry_after and 99
    // is until, though the text has them the other way round. The second member was not sent and
    // stays empty.
    EXPECT_EQ(std::get<f::server::Error>(*error), (f::server::Error{f::ErrorCode::Banned, std::nullopt, 5, 99, "4"}));

    const auto bare = f::parse_server_frame(R"({"t":"error","code":"muted"})");
    ASSERT_TRUE(bare);
    // Naming only the code leaves the other members at their defaults, so the comparison also
    // proves that nothing was filled in for them.
    EXPECT_EQ(std::get<f::server::Error>(*bare), (f::server::Error{.code = f::ErrorCode::Muted}));

    const auto limits = f::parse_server_frame(
        R"({"t":"hello","v":3,"you":{"nick":"N","level":5,"align":1},"roster":[],"seq":1,)"
        R"("limits":{"max_len":1,"max_smileys":1,"rate_per_sec":1,"burst":1,"recheck_every":18446744073709551615}})");
    ASSERT_TRUE(limits);
    // The largest 64-bit value can't be held exactly by a double, which would round it up to 2^64.
    // It comes back intact only if the number is read as an integer throughout.
    EXPECT_EQ(std::get<f::server::Hello>(*limits).limits.recheck_every, 18446744073709551615ull);
}

TEST(DecodeFrameValue, reads_a_parsed_value_by_the_same_rules)
{
    // A parsed value keeps the last of two equal keys; the text form refuses them.
    const auto value = nlohmann::json::parse(R"({"t":"leave","seq":1,"nick":"a","nick":"b"})");
    // By now the value holds a single nick, "b", so the decoder has no means of noticing the
    // repeat. Only a reader that sees the text can refuse it, as the check on the same string
    // below shows.
    const auto frame = f::decode_frame_value(value);
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::get<f::server::Leave>(*frame).nick, "b");
    EXPECT_FALSE(f::parse_server_frame(R"({"t":"leave","seq":1,"nick":"a","nick":"b"})"));
    EXPECT_FALSE(f::decode_frame_value(nlohmann::json::array()));
    // The nested braces build an object, since each inner list is a pair starting with a string.
    // It is refused because leave also needs a nick.
    EXPECT_FALSE(f::decode_frame_value(nlohmann::json{{"t", "leave"}, {"seq", 1}}));
}

TEST(ParseServerFrame, refuses_a_message_past_the_size_limit)
{
    // Apart from its length this is a readable frame: pong accepts unknown members, as the table
    // above shows. The size is therefore the only ground for refusal. The padding alone is
    // MAX_FRAME_BYTES long, so the text passes the limit by the length of the JSON around it.
    std::string text = R"({"t":"pong","pad":")";
    text += std::string(f::MAX_FRAME_BYTES, 'x');
    text += "\"}";
    EXPECT_FALSE(f::parse_server_frame(text));
}

TEST(EncodeClientFrame, writes_compact_json_in_field_order)
{
    using namespace f::client;

    struct Case
    {
        f::ClientFrame frame;
        std::string text;
    };

    const std::vector<Case> cases = {
        {Ping{}, R"({"t":"ping"})"},
        {Bye{}, R"({"t":"bye"})"},
        {Send{.text = "hi"}, R"({"t":"send","text":"hi"})"},
        {Send{.text = "hi", .nonce = "n"}, R"({"t":"send","text":"hi","nonce":"n"})"},
        {Whisper{.to = "b", .text = "c"}, R"({"t":"whisper","to":"b","text":"c"})"},
        {Trade{.text = "sell"}, R"({"t":"trade","text":"sell"})"},
        {f::client::ModLog{}, R"({"t":"mod_log"})"},
        {f::client::ModLog{.before = 120}, R"({"t":"mod_log","before":120})"},
        {f::client::ModState{}, R"({"t":"mod_state"})"},
        {f::client::ModState{.id = "3"}, R"({"t":"mod_state","id":"3"})"},
        {Mod{.action = f::ModAction::Unban, .nick = "N"}, R"({"t":"mod","action":"unban","nick":"N"})"},
        {Mod{.action = f::ModAction::Mute, .nick = "N", .secs = 0, .reason = "", .id = "7"},
         R"({"t":"mod","action":"mute","nick":"N","secs":0,"reason":"","id":"7"})"},
        {Grant{.nick = "a", .id = "1"}, R"({"t":"grant","nick":"a","id":"1"})"},
        {Revoke{.nick = "a"}, R"({"t":"revoke","nick":"a"})"},
        {Recheck{.cookie = "c=1", .id = "2"}, R"({"t":"recheck","cookie":"c=1","id":"2"})"},
        {Send{.text = "Привет \"q\" \\ \t\n\x01"}, "{\"t\":\"send\",\"text\":\"Привет \\\"q\\\" \\\\ \\t\\n\\u0001\"}"},
        {f::auth_frame("N", "C"), R"({"t":"auth","v":3,"nick":"N","cookie":"C","client":"keldmark"})"},
        {f::auth_frame("", ""), R"({"t":"auth","v":3,"nick":"","cookie":"","client":"keldmark"})"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(f::encode_client_frame(c.frame), c.text);
    }
}

TEST(ErrorCodes, every_wire_name_reads_back_and_has_its_log_name)
{
    // Needs the enumerators to run from 0 to ERROR_CODE_COUNT - 1 without gaps, because the index
    // is cast straight to the enum.
    for (std::size_t i = 0; i < f::ERROR_CODE_COUNT; ++i)
    {
        const auto code = static_cast<f::ErrorCode>(i);
        EXPECT_EQ(f::error_code_from_wire(f::error_code_wire_name(code)), code);
        // The log name is the wire name in UpperCamelCase without underscores.
        std::string camel;
        // Starts true so that the first letter is raised too. For recheck_failed, r is raised, the
        // underscore is dropped and sets the flag again, f is raised, and the result is
        // RecheckFailed.
        bool upper = true;
        for (const char c : f::error_code_wire_name(code))
        {
            if (c == '_')
            {
                upper = true;
                continue;
            }
            // The arithmetic holds only for a to z, so each word of a wire name has to begin with
            // a lower-case ASCII letter.
            camel.push_back(upper ? static_cast<char>(c - 'a' + 'A') : c);
            upper = false;
        }
        EXPECT_EQ(f::error_code_log_name(code), camel);
    }
}

TEST(WrittenRecords, leave_absent_members_out)
{
    // Members come out in this order, not alphabetically, so the returned JSON type has to keep
    // insertion order. until and reason are unset here and vanish; in the next check reason is
    // empty but set, and is written.
    EXPECT_EQ(
        f::sanction_to_json(f::Sanction{.nick = "a", .at = 5, .by = "o"}).dump(),
        R"({"nick":"a","at":5,"by":"o"})");
    EXPECT_EQ(
        f::sanction_to_json(f::Sanction{.nick = "a", .until = 9, .at = 5, .reason = ""}).dump(),
        R"({"nick":"a","until":9,"at":5,"reason":""})");
    EXPECT_EQ(f::mod_grant_to_json(f::ModGrant{.nick = "m", .at = 1}).dump(), R"({"nick":"m","at":1})");
    EXPECT_EQ(
        f::log_entry_to_json(f::LogEntry{.n = 1, .at = 2, .by = "o", .action = f::LogAction::Revoke, .nick = "m"})
            .dump(),
        R"({"n":1,"at":2,"by":"o","action":"revoke","nick":"m"})");
}

} // namespace

} // namespace frames_test
