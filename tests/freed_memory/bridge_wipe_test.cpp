// A password that crosses the bridge leaves no copy in memory the bridge
// frees: every block released while a call is read and handled is searched
// for it. This suite replaces the program's operator new and delete, so it
// runs on its own.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>

// The replacement pair below frees with free() what it took with malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include "common/secret_wipe.hpp"
#include "platform/webview/bridge.hpp"

namespace
{

constexpr std::string_view CANARY = "pw-canary-Hx71Qd";

std::atomic<bool> watching{false};
std::atomic<int> freed_with_canary{0};

void inspect(void* block)
{
    if (block == nullptr || !watching.load(std::memory_order_relaxed))
    {
        return;
    }
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, CANARY.data(), CANARY.size()) != nullptr)
    {
        freed_with_canary.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size == 0 ? 1 : size))
    {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    inspect(block);
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept
{
    inspect(block);
    std::free(block);
}

namespace
{

namespace bridge = platform::webview::bridge;
namespace wipe = common::secret_wipe;

const std::string SECRET(64, 'a');

// The message text as a host receives it; long enough members that no string
// fits in a string object's own bytes.
std::string message_text()
{
    return R"({"kind":"invoke","token":")" + SECRET + R"(","name":"vault_unlock","args":{"password":")" +
           std::string(CANARY) + R"(-and-some-more-length","remember":"a-long-enough-plain-value-here-and-longer"}})";
}

// What a secret-taking handler does: copies the password where it keeps it
// and zeroes the argument.
char kept[128];

platform::webview::CommandHandler taking_handler()
{
    return [](std::string name, nlohmann::json args, platform::webview::CommandReply reply) {
        auto& password = args.at("password").get_ref<std::string&>();
        std::memcpy(kept, password.data(), std::min(password.size(), sizeof kept));
        wipe::wipe_string(password);
        (void)name;
        reply.resolve(nullptr);
    };
}

class FreedMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freed_with_canary = 0;
    }

    void TearDown() override
    {
        watching = false;
        wipe::wipe_bytes(kept, sizeof kept);
    }
};

// The JSON library's lexer also keeps the raw characters of the token it is
// reading, for its error messages, in a buffer of its own that it frees as it
// is, a later token overwriting only as much as it is long: the password is
// followed here by a long member, by short tokens only, and is the last one.
TEST_F(FreedMemory, parsing_frees_the_password_in_no_string_buffer_or_value_node)
{
    const std::string password = std::string(CANARY) + "-and-some-more-length";
    for (const std::string_view tail : {
             R"(","remember":"a-long-enough-plain-value-here-and-longer"}})",
             R"(","n":1}})",
             R"("}})",
         })
    {
        std::string text = R"({"kind":"invoke","token":")" + SECRET +
                           R"(","name":"vault_unlock","args":{"password":")" + password + std::string(tail);
        freed_with_canary = 0;
        watching = true;
        {
            auto parsed = bridge::parse_message_text(text);
            ASSERT_TRUE(parsed) << tail;
            EXPECT_FALSE(parsed->is_discarded()) << tail;
            wipe::wipe_json(*parsed);
        }
        watching = false;
        wipe::wipe_string(text);
        EXPECT_EQ(freed_with_canary.load(), 0) << tail;
    }
}

// The lexer's raw buffer also grows as a token needs it, freeing the smaller
// one with the token's start in it: here the secret is the message's first
// and longest token (a record saved in the vault), and the line read from a
// pasted proxy line.
TEST_F(FreedMemory, a_secret_longer_than_every_token_before_it_frees_no_part_of_itself_as_the_lexer_grows)
{
    const std::string record = R"({"password":")" + std::string(CANARY) + R"(","proxy":{"enabled":true,)" +
                               R"("host":"127.0.0.1","username":"keeper","password":"p"}})";
    for (const std::string& text : {
             R"({"name":"vault_write","args":{"record":")" + record + R"(","id":"keeper","secure":true}})",
             R"({"name":"parse_proxy_line","args":{"line":"socks5h://keeper:)" + std::string(CANARY) +
                 R"(-and-some-more@127.0.0.1:1080"}})",
         })
    {
        freed_with_canary = 0;
        watching = true;
        {
            auto parsed = bridge::parse_message_text(text);
            ASSERT_TRUE(parsed) << text;
            wipe::wipe_json(*parsed);
        }
        watching = false;
        EXPECT_EQ(freed_with_canary.load(), 0) << text;
    }
}

TEST_F(FreedMemory, a_window_message_leaves_its_password_in_no_freed_block_and_its_text_zeroed)
{
    std::string text = message_text();
    auto parsed = bridge::parse_message_text(text);
    wipe::wipe_string(text);
    ASSERT_TRUE(parsed);
    watching = true;
    bridge::EventQueue events;
    bool answered = false;
    bridge::handle_window_message(
        std::move(*parsed),
        SECRET,
        true,
        taking_handler(),
        events,
        [&](bridge::AnswerText) { answered = true; },
        [](std::string) {});
    watching = false;
    EXPECT_TRUE(answered);
    EXPECT_EQ(std::string_view(kept, CANARY.size()), CANARY);
    EXPECT_EQ(freed_with_canary.load(), 0);
    EXPECT_TRUE(text.empty());
}

TEST_F(FreedMemory, a_loopback_call_leaves_its_password_in_no_freed_block)
{
    wipe::WipedString body;
    const std::string call = R"({"name":"vault_unlock","args":{"password":")" + std::string(CANARY) +
                             R"(-and-some-more-length","remember":"a-long-enough-plain-value-here"}})";
    body.assign(call.data(), call.size());
    auto parsed = bridge::parse_message_text(std::string_view(body.data(), body.size()));
    ASSERT_TRUE(parsed);
    watching = true;
    auto invoke = bridge::read_invoke(std::move(*parsed));
    ASSERT_TRUE(invoke);
    bool answered = false;
    bridge::dispatch(taking_handler(), std::move(*invoke), [&](platform::webview::CommandResult) { answered = true; });
    body = {};
    watching = false;
    EXPECT_TRUE(answered);
    EXPECT_EQ(freed_with_canary.load(), 0);
}

// A command's answer (a vault record) is written to its text through no
// block freed with the password in it, reads as the plain dump, and leaves
// the value's strings zeroed; a text that is not UTF-8 is refused as the
// plain dump refuses it.
TEST_F(FreedMemory, an_answer_written_for_the_page_reads_as_its_dump_and_frees_no_copy_of_a_password)
{
    const std::string password = std::string(CANARY) + "-and-some-more-length-than-a-buffer-holds";
    const std::vector<nlohmann::ordered_json> answers = {
        {{"ok", {{"login", "a-long-enough-plain-login-value"}, {"password", password}}}},
        {{"ok", {{"z", 1}, {"a", {1.5, -2, true, nullptr, "\u00e9\\\"\n\u0001"}}, {"password", password}}}},
        {{"ok", nlohmann::ordered_json::array({password, password})}},
        {{"error", "Неверный пароль: " + password}},
    };
    for (const auto& answer : answers)
    {
        const std::string plain = answer.dump();
        nlohmann::ordered_json value = answer;
        freed_with_canary = 0;
        watching = true;
        const wipe::WipedString text = wipe::to_wiped_text(value);
        watching = false;
        EXPECT_EQ(std::string_view(text.data(), text.size()), plain);
        EXPECT_EQ(freed_with_canary.load(), 0) << plain;
        EXPECT_EQ(value.dump().find(CANARY), std::string::npos) << plain;
    }

    nlohmann::ordered_json broken = {{"ok", std::string("\xff\xfe")}};
    EXPECT_THROW((void)wipe::to_wiped_text(broken), nlohmann::json::type_error);
}

TEST(SecretWipe, zeroes_every_string_and_key_of_a_value_and_a_whole_string_buffer)
{
    auto value = nlohmann::json::parse(R"({"outer-key":{"k":["abc",{"deep":"xyz"}]},"n":1})");
    std::vector<const char*> texts;
    const auto& inner = value["outer-key"]["k"];
    const auto& first = inner[0].get_ref<const std::string&>();
    const auto& deep = inner[1]["deep"].get_ref<const std::string&>();
    wipe::wipe_json(value);
    EXPECT_EQ(first, std::string(3, '\0'));
    EXPECT_EQ(deep, std::string(3, '\0'));
    for (const auto& [key, member] : value.items())
    {
        EXPECT_EQ(key.find_first_not_of('\0'), std::string::npos);
    }
    EXPECT_EQ(value.size(), 2u);

    std::string text(100, 'x');
    text.resize(10);
    const char* buffer = text.data();
    wipe::wipe_string(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(std::string_view(buffer, 100).find('x'), std::string_view::npos);
}

TEST(SecretWipe, the_wiped_parse_reads_as_the_plain_one)
{
    // The last few are no single value, whatever the reader wraps them in.
    for (const std::string_view text :
         {R"({"a":[1,2.5,true,null,"x"],"b":{"c":"d"}})",
          "[]",
          "\"é\"",
          " 7 ",
          "{nope",
          "",
          "1,2",
          "[1],[2",
          "1,\"ab\\"})
    {
        const auto plain = nlohmann::json::parse(text, nullptr, false);
        const auto read = bridge::parse_message_text(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->is_discarded(), plain.is_discarded()) << text;
        if (!plain.is_discarded())
        {
            EXPECT_EQ(*read, plain) << text;
        }
    }
}

} // namespace
