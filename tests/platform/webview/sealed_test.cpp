#include "platform/webview/sealed.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sealed_test
{

namespace
{

using namespace platform::webview::sealed;
using nlohmann::json;

// Built from data and size, so a zero byte inside the text does not cut the copy short.
std::string plain_of(const common::secret_wipe::WipedString& text)
{
    return {text.data(), text.size()};
}

// The page's end, as the injected script plays it.
struct Page
{
    // Each Page makes its own pair, so two pages on one channel never share a key.
    KeyPair pair = KeyPair::generate().value();
    // Empty until agree() has run; sealed() and answer() read through it, so agree() must come
    // first.
    std::optional<SessionKey> key;
    std::uint64_t session = 0;
    std::uint64_t seq = 0;

    // Carries the public half only; the channel answers with its own public key and the session
    // number that derive() needs.
    json hello_message() const
    {
        return json{{"kind", "hello"}, {"token", "t"}, {"key", to_base64(pair.public_key())}};
    }

    // Agrees a session with `channel`.
    void agree(Channel& channel)
    {
        // ASSERT needs a function returning void and leaves only this function when it fails. That
        // is why answer(), which returns a string, uses EXPECT instead.
        const auto answer = channel.hello(hello_message());
        ASSERT_TRUE(answer) << answer.error();
        session = (*answer)["session"].get<std::uint64_t>();
        // The session number goes into the derivation, so the page must take it from the answer
        // before it can reach the channel's key.
        auto derived = pair.derive(*from_base64((*answer)["key"].get<std::string>(), PUBLIC_KEY_BYTES), session);
        ASSERT_TRUE(derived) << derived.error();
        key.emplace(std::move(*derived));
        // Numbers count per session: after a new agreement the first request is 1 again.
        seq = 0;
    }

    // Leaves seq alone, so a test can seal any number it likes. The number stands in the envelope
    // and is also sealed into the box, and the two must agree for the box to open.
    json sealed(std::string_view text, std::uint64_t number)
    {
        return json{
            {"kind", "sealed"},
            {"token", "t"},
            {"session", session},
            {"seq", number},
            {"box", to_base64(key->seal(Direction::Request, number, text).value())}};
    }

    // Counts up before sealing, so the first request is number 1; the channel refuses 0 as
    // malformed.
    json next(std::string_view text)
    {
        return sealed(text, ++seq);
    }

    // The answer's envelope opened for the request `number`.
    std::string answer(const std::string& envelope, std::uint64_t number) const
    {
        const auto parsed = json::parse(envelope);
        const auto box = from_base64(parsed.at("box").get<std::string>(), MAX_BOX_BYTES);
        EXPECT_TRUE(box);
        // Opens as an answer under the request's own number, so an answer to another call fails
        // here.
        auto opened = key->open(Direction::Answer, number, *box);
        EXPECT_TRUE(opened) << opened.error();
        return opened ? plain_of(*opened) : std::string();
    }
};

TEST(SealedKeys, both_ends_reach_one_key_for_one_session_and_another_for_the_next)
{
    const auto page = KeyPair::generate().value();
    const auto native = KeyPair::generate().value();
    ASSERT_EQ(page.public_key().size(), PUBLIC_KEY_BYTES);
    // A leading 4 marks an uncompressed point, both coordinates written out.
    EXPECT_EQ(page.public_key().front(), '\x04');
    const auto ours = page.derive(native.public_key(), 7).value();
    const auto theirs = native.derive(page.public_key(), 7).value();
    // Same two pairs as before; only the session number differs, 8 instead of 7, and that alone
    // must give another key.
    const auto next = native.derive(page.public_key(), 8).value();
    const auto box = ours.seal(Direction::Request, 1, "{\"kind\":\"events\"}").value();
    EXPECT_EQ(plain_of(theirs.open(Direction::Request, 1, box).value()), "{\"kind\":\"events\"}");
    EXPECT_EQ(next.open(Direction::Request, 1, box).error(), "the box does not open");
}

TEST(SealedKeys, a_peer_key_that_is_no_point_of_the_curve_is_refused)
{
    const auto pair = KeyPair::generate().value();
    std::string off_curve = pair.public_key();
    // One x has at most two matching y on the curve, so altering the lowest bit of y leaves the
    // length and prefix right but the point wrong.
    off_curve.back() = static_cast<char>(off_curve.back() ^ 1);
    std::string compressed = pair.public_key().substr(0, 33);
    // Prefix and x alone, 33 bytes, with a prefix of 2: a proper compressed encoding of a curve
    // point. It is refused all the same, as only the uncompressed form is taken.
    compressed.front() = '\x02';
    for (const auto& [name, key] : std::vector<std::pair<std::string, std::string>>{
             {"off the curve", off_curve},
             {"compressed", compressed},
             {"empty", ""},
             {"zeros", std::string(PUBLIC_KEY_BYTES, '\0')},
             {"one byte more", pair.public_key() + "x"},
         })
    {
        const auto derived = pair.derive(key, 1);
        ASSERT_FALSE(derived) << name;
        EXPECT_EQ(derived.error(), "the peer's public key is no point of the curve") << name;
    }
}

TEST(SealedBoxes, a_box_opens_only_whole_under_its_key_direction_and_number)
{
    const auto key = SessionKey::from_bytes(std::string(KEY_BYTES, 'k')).value();
    const auto other = SessionKey::from_bytes(std::string(KEY_BYTES, 'o')).value();
    const std::string text = R"({"kind":"invoke","name":"vault_unlock","args":{"password":"pw"}})";
    const std::string box = key.seal(Direction::Request, 5, text).value();
    // Sealing adds the tag and nothing else; the number is not stored in the box, so the opener
    // must supply it.
    ASSERT_EQ(box.size(), text.size() + TAG_BYTES);
    EXPECT_EQ(box.find("pw"), std::string::npos);
    EXPECT_EQ(plain_of(key.open(Direction::Request, 5, box).value()), text);

    // Works on a copy, so the box itself stays whole for the other rows.
    auto flipped = [&](std::size_t at) {
        std::string changed = box;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        return changed;
    };

    // The first six rows have at least a tag's length and fail on the check of the tag, with one
    // error for every cause. The last is a byte short of a tag and is turned away by length first,
    // hence its own message.
    const struct
    {
        const char* name;
        const SessionKey& key;
        Direction direction;
        std::uint64_t seq;
        std::string box;
        const char* error;
    } refused[] = {
        {"text changed", key, Direction::Request, 5, flipped(0), "the box does not open"},
        {"tag changed", key, Direction::Request, 5, flipped(box.size() - 1), "the box does not open"},
        {"cut short", key, Direction::Request, 5, box.substr(0, box.size() - 1), "the box does not open"},
        {"another number", key, Direction::Request, 6, box, "the box does not open"},
        {"as an answer", key, Direction::Answer, 5, box, "the box does not open"},
        {"another key", other, Direction::Request, 5, box, "the box does not open"},
        {"no tag", key, Direction::Request, 5, box.substr(0, TAG_BYTES - 1), "the box is shorter than its tag"},
    };

    for (const auto& c : refused)
    {
        const auto opened = c.key.open(c.direction, c.seq, c.box);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), c.error) << c.name;
    }
    EXPECT_FALSE(SessionKey::from_bytes(std::string(KEY_BYTES - 1, 'k')));
}

TEST(SealedBoxes, a_box_of_the_largest_message_opens_and_one_byte_more_is_refused)
{
    const auto key = SessionKey::from_bytes(std::string(KEY_BYTES, 'k')).value();
    const std::string largest(platform::webview::bridge::MAX_MESSAGE_BYTES, 'a');
    const auto box = key.seal(Direction::Request, 1, largest).value();
    ASSERT_EQ(box.size(), MAX_BOX_BYTES);
    EXPECT_EQ(key.open(Direction::Request, 1, box).value().size(), largest.size());
    // Sealing accepts the extra byte; the limit is enforced on opening. This box is 8388625 bytes
    // against 8388624 allowed.
    const auto past = key.seal(Direction::Request, 2, largest + "a").value();
    EXPECT_EQ(key.open(Direction::Request, 2, past).error(), "the box is longer than 8388624 bytes");

    // The text of a box is bounded before it is decoded.
    EXPECT_EQ(from_base64(to_base64(box), MAX_BOX_BYTES)->size(), MAX_BOX_BYTES);
    // The largest box fills 2796208 groups of three bytes, 11184832 characters. One byte more
    // needs another group of four characters.
    EXPECT_FALSE(from_base64(to_base64(past), MAX_BOX_BYTES));
}

TEST(SealedChannel, a_sealed_message_of_the_largest_call_passes_the_envelope_limit_and_opens)
{
    Channel channel;
    Page page;
    page.agree(channel);
    // Base64 turns the largest box into 11184832 characters before the JSON around it is counted,
    // so the envelope needs a higher limit than the message it carries.
    const std::string largest(platform::webview::bridge::MAX_MESSAGE_BYTES, 'a');
    const std::string text = page.next(largest).dump();
    ASSERT_LE(text.size(), MAX_ENVELOPE_BYTES);
    auto read = platform::webview::bridge::parse_message_text(text, MAX_ENVELOPE_BYTES);
    ASSERT_TRUE(read) << read.error();
    auto opened = channel.open(*read);
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(opened->text.size(), largest.size());
    EXPECT_FALSE(
        platform::webview::bridge::parse_message_text(std::string(MAX_ENVELOPE_BYTES + 1, ' '), MAX_ENVELOPE_BYTES));
}

TEST(SealedBoxes, base64_is_the_standard_padded_form_only)
{
    // Lengths 0 to 3 meet each form of padding: "a" gives "YQ==", "ab" gives "YWI=", "abc" gives
    // "YWJj" with none. The last entry passes its length because it starts with a zero byte.
    for (const auto& bytes : std::vector<std::string>{"", "a", "ab", "abc", std::string("\x00\xff\x10", 3)})
    {
        EXPECT_EQ(from_base64(to_base64(bytes), 16), bytes) << bytes;
    }
    // The last six bits are all ones, value 63, written as a slash here and as an underscore in
    // the URL form, which is refused below.
    EXPECT_EQ(to_base64("ab?"), "YWI/");
    // In turn: padding missing, padding inside the group, the two URL characters, a space, a
    // second group without padding, and a lone character that holds only six bits.
    for (const char* text : {"YWI", "YW=I", "YWI_", "YWI-", "YW I", "YWI/YWI", "Y"})
    {
        EXPECT_FALSE(from_base64(text, 16)) << text;
    }
    EXPECT_FALSE(from_base64("YWJj", 2)) << "more bytes than allowed";
}

TEST(SealedChannel, a_call_opens_as_sent_and_its_answer_opens_for_that_call_only)
{
    Channel channel;
    Page page;
    page.agree(channel);
    EXPECT_EQ(channel.open_session(), page.session);
    auto opened = channel.open(page.next(R"({"kind":"events"})"));
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(plain_of(opened->text), R"({"kind":"events"})");
    EXPECT_EQ(opened->seq, 1u);
    // The session and number returned by open() name the waiting call; sealing the answer uses
    // that wait up.
    const auto envelope = channel.seal_answer(opened->session, opened->seq, R"({"ok":"secret"})").value();
    EXPECT_EQ(envelope.find("secret"), std::string::npos);
    // The rekey field appears only once the session is ending, as the rotation test shows.
    EXPECT_FALSE(json::parse(envelope).contains("rekey"));
    EXPECT_EQ(page.answer(envelope, 1), R"({"ok":"secret"})");
    // Sealed for call 1: read as the answer of another call, it does not open.
    const auto box = from_base64(json::parse(envelope)["box"].get<std::string>(), MAX_BOX_BYTES).value();
    EXPECT_FALSE(page.key->open(Direction::Answer, 2, box));
    // Nothing waits for a second answer.
    EXPECT_FALSE(channel.seal_answer(opened->session, opened->seq, "{}"));
}

TEST(SealedChannel, refuses_replayed_reordered_tampered_and_malformed_messages)
{
    Channel channel;
    Page page;
    page.agree(channel);
    const json first = page.next("{}");
    const json second = page.next("{}");
    // Opens 2 while 1 was never seen: gaps are allowed, but from here on 1 and 2 both count as
    // replayed.
    ASSERT_TRUE(channel.open(second));
    json tampered = page.sealed("{}", 3);
    std::string box = tampered["box"].get<std::string>();
    // Swaps in another base64 letter, so the text still decodes and the refusal comes from opening
    // the box, not from reading it.
    box[0] = box[0] == 'A' ? 'B' : 'A';
    tampered["box"] = box;
    json unknown = page.sealed("{}", 4);
    // The box is genuine, but the channel knows no such session, so it is refused as stale.
    unknown["session"] = page.session + 5;

    // Malformed rows mostly use number 9, ahead of the 2 already opened, so replay cannot be the
    // cause. The row past the limit has 4 * 2796210 letters, which decode to 8388630 bytes, six
    // too many.
    const struct
    {
        const char* name;
        json message;
        Channel::Refusal why;
    } refused[] = {
        {"the same again", second, Channel::Refusal::Replayed},
        {"an earlier number", first, Channel::Refusal::Replayed},
        {"changed", tampered, Channel::Refusal::Unopened},
        {"of no session", unknown, Channel::Refusal::Stale},
        {"no session", json{{"seq", 9}, {"box", ""}}, Channel::Refusal::Malformed},
        {"number 0", json{{"session", page.session}, {"seq", 0}, {"box", ""}}, Channel::Refusal::Malformed},
        {"a negative number", json{{"session", page.session}, {"seq", -4}, {"box", ""}}, Channel::Refusal::Malformed},
        {"past the exact numbers",
         json{{"session", page.session}, {"seq", MAX_SEQ + 1}, {"box", ""}},
         Channel::Refusal::Malformed},
        {"a number as text", json{{"session", page.session}, {"seq", "9"}, {"box", ""}}, Channel::Refusal::Malformed},
        {"a box of no base64",
         json{{"session", page.session}, {"seq", 9}, {"box", "%%%%"}},
         Channel::Refusal::Malformed},
        {"a box past the limit",
         json{{"session", page.session}, {"seq", 9}, {"box", std::string(4 * (MAX_BOX_BYTES / 3 + 2), 'A')}},
         Channel::Refusal::Malformed},
    };

    for (const auto& c : refused)
    {
        const auto opened = channel.open(c.message);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().why, c.why) << c.name << ": " << opened.error().text;
    }
    // A forged message moves no number on: the real third one still opens.
    EXPECT_TRUE(channel.open(page.sealed("{}", 3)));
}

TEST(SealedChannel, a_rotation_ends_the_session_once_its_calls_in_flight_are_answered)
{
    Channel channel;
    Page page;
    page.agree(channel);
    // Requests 1 and 2 are opened and left unanswered, which is what keeps the key alive through
    // the rotation.
    auto lock = channel.open(page.next(R"({"kind":"invoke","name":"vault_lock"})")).value();
    auto poll = channel.open(page.next(R"({"kind":"events"})")).value();
    channel.rotate();
    // Zero means that no session is open, while the old key is still held for its two calls.
    EXPECT_EQ(channel.open_session(), 0u);
    EXPECT_EQ(channel.keys_held(), 1u);

    // A later call of the session is not opened: the page agrees a new one.
    const auto late = channel.open(page.next("{}"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().why, Channel::Refusal::Stale);

    // The calls in flight are answered under it, telling the page it ends.
    const auto answered = channel.seal_answer(lock.session, lock.seq, R"({"ok":null})").value();
    EXPECT_EQ(json::parse(answered)["rekey"], true);
    EXPECT_EQ(page.answer(answered, lock.seq), R"({"ok":null})");
    // One of the two calls still waits, so the key must stay.
    EXPECT_EQ(channel.keys_held(), 1u);
    // Gives up the second call without an answer; nothing waits any more and the key goes.
    channel.drop(poll.session);
    EXPECT_EQ(channel.keys_held(), 0u) << "the key outlived its last call";

    Page again;
    again.agree(channel);
    // Session numbers keep rising across a rotation, so an old one cannot be mistaken for the new.
    EXPECT_GT(again.session, page.session);
    EXPECT_TRUE(channel.open(again.next("{}")));
}

TEST(SealedChannel, a_new_hello_ends_the_session_before_it)
{
    Channel channel;
    Page first;
    first.agree(channel);
    Page second;
    second.agree(channel);
    EXPECT_EQ(channel.open_session(), second.session);
    // The first session had no call in flight, so its key is gone as soon as the second is agreed.
    EXPECT_EQ(channel.keys_held(), 1u);
    EXPECT_EQ(channel.open(first.next("{}")).error().why, Channel::Refusal::Stale);
    // The other page's key opens nothing of this one's.
    json crossed = first.next("{}");
    // Session and number now both fit the open session, and the box is sealed again for number 1.
    // Only the key is wrong, so the refusal is Unopened rather than Stale or Replayed.
    crossed["session"] = second.session;
    crossed["seq"] = 1;
    crossed["box"] = to_base64(first.key->seal(Direction::Request, 1, "{}").value());
    EXPECT_EQ(channel.open(crossed).error().why, Channel::Refusal::Unopened);
}

TEST(SealedChannel, refuses_a_hello_without_a_key_and_one_past_the_waiting_sessions)
{
    Channel channel;
    Page page;
    for (const json& message : {
             json{{"kind", "hello"}},
             json{{"key", 5}},
             json{{"key", "not base64"}},
             json{{"key", to_base64(page.pair.public_key().substr(1))}},
         })
    {
        EXPECT_FALSE(channel.hello(message)) << message.dump();
    }
    // A refused hello leaves no session behind.
    EXPECT_EQ(channel.keys_held(), 0u);

    // Each session keeps a call in flight, so none is forgotten.
    std::vector<Page> pages(MAX_ENDING_SESSIONS + 1);
    // Every hello ends the session before it, whose unanswered call then keeps its key.
    for (auto& each : pages)
    {
        each.agree(channel);
        ASSERT_TRUE(channel.open(each.next("{}")));
    }
    // With a limit of 16 that makes 17 keys: 16 sessions ending and the last one still open.
    EXPECT_EQ(channel.keys_held(), MAX_ENDING_SESSIONS + 1);
    const auto refused = channel.hello(page.hello_message());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "16 earlier sessions still wait for answers");
    // Frees one place: 15 are left waiting, and the next hello turns the open session into the
    // sixteenth.
    channel.drop(pages.front().session);
    EXPECT_TRUE(channel.hello(page.hello_message()));
}

} // namespace

} // namespace sealed_test
