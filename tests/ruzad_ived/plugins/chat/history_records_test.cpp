/*
 * Checks the JSON forms of the chat history records: cursor, search query and anchor on the way
 * in, pages and message lists on the way out. Each reader is tested by a helper that parses a
 * text, reads the record and writes it back, so one string comparison covers both the accepted
 * forms and the exact error messages. The writers are compared as dumped text, which fixes the key
 * order as well.
 */
#include "ruzad_ived/plugins/chat/history_records.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/record_reader.hpp"

namespace history_records_test
{

namespace
{

using namespace ruzad_ived::plugins::chat::history_records;
using ruzad_ived::plugins::chat::message::PartLink;
using ruzad_ived::plugins::chat::message::PartText;
namespace rr = common::record_reader;

// The reader's answer as text: the record's JSON again, or "error: <message>".
template <class Read, class Write>
std::string read_back(const std::string& text, Read read, Write write)
{
    // Strict parsing comes before the reader and refuses a repeated key, so
    // {"game":null,"game":null} ends here as "parse error" and not as a reader's message.
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return "parse error";
    }
    // On failure the record holds an error, whose message is part of the expected text; a change
    // of wording in a reader breaks these tables.
    auto record = read(*value);
    return record ? write(*record).dump() : "error: " + record.error().message;
}

std::string cursor(const std::string& text)
{
    // The cursor has a writer of its own, so these rows check that writer together with the
    // reader.
    return read_back(text, read_history_cursor, history_cursor_to_json);
}

std::string query(const std::string& text)
{
    // The query is written out here by hand. Unset fields appear as null, so a row can tell an
    // absent text from an empty one.
    return read_back(text, read_search_query, [](const HistorySearchQuery& q) {
        nlohmann::ordered_json channels = nlohmann::ordered_json::array();
        for (const auto channel : q.channels)
        {
            channels.push_back(ruzad_ived::plugins::chat::message::channel_name(channel));
        }
        // A braced list of pairs that each start with a text becomes a JSON object, and
        // ordered_json keeps the keys in the order given here.
        return nlohmann::ordered_json{
            {"from", q.from ? nlohmann::ordered_json(*q.from) : nullptr},
            {"to", q.to ? nlohmann::ordered_json(*q.to) : nullptr},
            {"channels", channels},
            {"nick", q.nick ? nlohmann::ordered_json(*q.nick) : nullptr},
            {"text", q.text ? nlohmann::ordered_json(*q.text) : nullptr},
            {"skipMasked", q.skip_masked},
        };
    });
}

std::string anchor(const std::string& text)
{
    return read_back(text, read_history_anchor, [](const HistoryAnchor& a) {
        // The record keeps file and line in a nested pos, while its JSON has them next to archive.
        return nlohmann::ordered_json{
            {"archive", a.archive == HistoryArchive::Game ? "game" : "global"},
            {"file", a.pos.file},
            {"line", a.pos.line}};
    });
}

struct Case
{
    std::string input;
    std::string expected;
};

// What an empty record reads as: no position in either archive and neither archive finished.
constexpr std::string_view START = R"({"game":null,"global":null,"gameDone":false,"globalDone":false})";

TEST(HistoryRecords, cursor_forms)
{
    // A record may be a map or a sequence that fills the fields in order. A sequence may stop
    // early, as [["2025-03",10]] does after game, but may not be too long: five elements for four
    // fields fail. Unknown keys such as "other" are ignored. The cursor's fields are optional,
    // whereas a position needs its line, so ["2025-03"] fails. A line must be a whole number
    // within 32 bits, so -1 and 1.5 are refused with different messages.
    const std::vector<Case> cases{
        {"{}", std::string(START)},
        {"[]", std::string(START)},
        {R"([["2025-03",10]])",
         R"({"game":{"file":"2025-03","line":10},"global":null,"gameDone":false,"globalDone":false})"},
        {R"({"global":{"file":"2025-03-01","line":0},"globalDone":true,"other":5})",
         R"({"game":null,"global":{"file":"2025-03-01","line":0},"gameDone":false,"globalDone":true})"},
        {R"([null,null,true,true])", R"({"game":null,"global":null,"gameDone":true,"globalDone":true})"},
        {R"([null,null,false,false,1])", "error: invalid length 5, expected at most 4 elements"},
        {"null", "error: invalid type: null, expected a record (a map or a sequence)"},
        {R"({"game":["2025-03"]})", "error: missing field `line`"},
        {R"({"game":["2025-03",1,2]})", "error: invalid length 3, expected at most 2 elements"},
        {R"({"game":{"file":"2025-03"}})", "error: missing field `line`"},
        {R"({"game":{"file":"2025-03","line":-1}})",
         "error: invalid value: integer `-1`, expected an integer from 0 to 4294967295"},
        {R"({"game":{"file":"2025-03","line":1.5}})",
         "error: invalid type: floating point `1.5`, expected an integer from 0 to 4294967295"},
        {R"({"gameDone":"yes"})", "error: invalid type: a string, expected a boolean"},
        {R"({"game":null,"game":null})", "parse error"},
        {R"({"game":{"file":")" + std::string(MAX_STEM_BYTES + 1, '1') + R"(","line":0}})",
         "error: invalid length 33, expected at most 32 bytes"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(cursor(c.input), c.expected) << c.input;
    }
}

TEST(HistoryRecords, search_query_forms)
{
    constexpr std::string_view EMPTY =
        R"({"from":null,"to":null,"channels":[],"nick":null,"text":null,"skipMasked":false})";
    // A channel is either its name or a map with that name as the single key and null as the
    // value; {"loc":1} and a map of two names are refused. Names are case-sensitive. Texts are
    // kept as sent: " Иван " keeps its blanks. The length limit counts bytes, and 1025 of them are
    // one too many.
    const std::vector<Case> cases{
        {"{}", std::string(EMPTY)},
        {"[]", std::string(EMPTY)},
        {R"({"channels":["loc",{"global":null}]})",
         R"({"from":null,"to":null,"channels":["loc","global"],"nick":null,"text":null,"skipMasked":false})"},
        {R"([5,9,["trade"]," Иван ","ёж",true])",
         R"({"from":5,"to":9,"channels":["trade"],"nick":" Иван ","text":"ёж","skipMasked":true})"},
        {R"({"channels":["Loc"]})",
         "error: unknown variant `Loc`, expected one of `loc`, `party`, `clan`, `whisper`, `trade`, `system`, "
         "`client`, `global`, `global_whisper`, `global_trade`"},
        {R"({"channels":[{"loc":1}]})", "error: invalid type: a map, expected a variant name"},
        {R"({"channels":[{"loc":null,"clan":null}]})", "error: invalid type: a map, expected a variant name"},
        {R"({"from":-1})", "error: invalid value: integer `-1`, expected an integer from 0 to 18446744073709551615"},
        {R"({"to":"5"})", "error: invalid type: a string, expected an integer from 0 to 18446744073709551615"},
        {R"([null,null,[],null,null,false,0])", "error: invalid length 7, expected at most 6 elements"},
        {R"({"nick":")" + std::string(MAX_QUERY_TEXT_BYTES + 1, 'a') + R"("})",
         "error: invalid length 1025, expected at most 1024 bytes"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(query(c.input), c.expected) << c.input;
    }
    std::string many = R"({"channels":[)";
    // The loop runs up to and including MAX_QUERY_CHANNELS, which gives 65 entries, one above the
    // limit of 64. Repeated names still count towards it.
    for (std::size_t i = 0; i <= MAX_QUERY_CHANNELS; ++i)
    {
        many += i == 0 ? "\"loc\"" : ",\"loc\"";
    }
    EXPECT_EQ(query(many + "]}"), "error: invalid length 65, expected at most 64 elements");
}

TEST(HistoryRecords, anchor_forms)
{
    // Unlike the cursor and the query, an anchor is refused as a sequence, even with its values in
    // the right order. The archive follows the same rule as a channel: a name, or a map from that
    // name to null.
    const std::vector<Case> cases{
        {R"({"archive":"global","file":"2025-03-01","line":4})",
         R"({"archive":"global","file":"2025-03-01","line":4})"},
        {R"({"archive":{"game":null},"file":"2025-03","line":0})", R"({"archive":"game","file":"2025-03","line":0})"},
        {R"(["game","2025-03",0])", "error: invalid type: a sequence, expected a map"},
        {R"({"file":"2025-03","line":0})", "error: missing field `archive`"},
        {R"({"archive":"Game","file":"2025-03","line":0})",
         "error: unknown variant `Game`, expected one of `game`, `global`"},
        {R"({"archive":"game","line":0})", "error: missing field `file`"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(anchor(c.input), c.expected) << c.input;
    }
}

TEST(HistoryRecords, pages_are_written_in_key_order)
{
    // Sets nothing but time and text, so the expected JSON shows what a default message writes:
    // channel "loc" and an explicit null for n, with self, to, parts and m left out.
    ChatMessage bare;
    bare.ts = 7;
    bare.msg = "hi";
    ChatMessage full = bare;
    full.ch = ruzad_ived::plugins::chat::message::ChatChannel::Whisper;
    full.n = "Ник";
    full.self = true;
    full.to = {"A"};
    full.parts = std::vector<ruzad_ived::plugins::chat::message::MsgPart>{PartText{"a"}, PartLink{"b", "http://x"}};
    full.m = true;
    // An empty list of parts differs from no list: it is written as "parts":[], while bare has no
    // such key.
    ChatMessage empty_parts = bare;
    empty_parts.parts = std::vector<ruzad_ived::plugins::chat::message::MsgPart>{};

    HistoryPage page;
    page.messages = {
        {bare, HistoryArchive::Game, {"2025-03", 2}},
        {full, HistoryArchive::Global, {"2025-03-01", 0}},
        {empty_parts, HistoryArchive::Game, {"2025-03", 3}},
    };
    // The position comes last in each message, after the optional keys. The page has no cursor
    // here, and hasMore is false.
    EXPECT_EQ(
        history_page_to_json(page).dump(),
        R"({"messages":[)"
        R"({"ch":"loc","ts":7,"n":null,"msg":"hi","pos":{"archive":"game","file":"2025-03","line":2}},)"
        R"({"ch":"whisper","ts":7,"n":"Ник","msg":"hi","self":true,"to":["A"],)"
        R"("parts":[{"t":"text","s":"a"},{"t":"link","text":"b","href":"http://x"}],"m":true,)"
        R"("pos":{"archive":"global","file":"2025-03-01","line":0}},)"
        R"({"ch":"loc","ts":7,"n":null,"msg":"hi","parts":[],"pos":{"archive":"game","file":"2025-03","line":3}})"
        R"(],"cursor":null,"hasMore":false})");
    page.messages.clear();
    // Setting a cursor is enough to turn hasMore into true, even with no messages on the page; the
    // test does not set hasMore itself.
    page.cursor =
        HistoryCursor{.game = ArchivePos{"2025-03", 1}, .global = {}, .game_done = false, .global_done = true};
    // The first page is written as "older" and the second as "newer"; the default page gives a
    // null cursor and hasMore false.
    EXPECT_EQ(
        history_around_to_json({page, {}}).dump(),
        R"({"older":{"messages":[],"cursor":{"game":{"file":"2025-03","line":1},"global":null,)"
        R"("gameDone":false,"globalDone":true},"hasMore":true},)"
        R"("newer":{"messages":[],"cursor":null,"hasMore":false}})");
    // A plain message list has the same keys but no pos.
    EXPECT_EQ(chat_messages_to_json({bare}).dump(), R"([{"ch":"loc","ts":7,"n":null,"msg":"hi"}])");
}

} // namespace

} // namespace history_records_test
