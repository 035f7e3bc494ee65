// The WebSocket transport against a chat double that misbehaves after its
// greeting: a peer that stops reading bounds every send and the close, and a
// reset connection ends the frames at once instead of leaving the session
// waiting.

#include "rozuz_ovezoz/plugins/global_chat/transport.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "support/chat_service/chat_service.hpp"

namespace transport_test
{

namespace
{

namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace cs = test_support::chat_service;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A WebSocket to the double, authenticated and greeted.
std::unique_ptr<gc::transport::WebSocketStream> greeted(cs::ChatService& chat)
{
    chat.set_account({.nick = "N", .session = "s"});
    auto socket = gc::transport::open_websocket(gc::driver::socket_address(chat.base_url()), 5s);
    EXPECT_TRUE(socket);
    if (!socket)
    {
        return nullptr;
    }
    auto stream = std::move(*socket);
    EXPECT_TRUE(stream->send_text(gc::frames::encode_client_frame(gc::frames::auth_frame("N", "s")), 5s));
    auto hello = stream->frames().pop(rt::Clock::now() + 5s);
    EXPECT_TRUE(hello && std::holds_alternative<gc::frames::server::Hello>(*hello));
    return stream;
}

TEST(WebSocketTransport, a_peer_that_stops_reading_bounds_each_send_and_the_close)
{
    cs::ChatService chat;
    chat.after_greeting(cs::AfterGreeting::StopReading);
    auto stream = greeted(chat);
    ASSERT_NE(stream, nullptr);
    // Sends fill the socket buffers; the first one that cannot finish in its
    // limit fails, and none waits much past it.
    const std::string line(1024 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 256 && !failed; ++i)
    {
        const auto start = Clock::now();
        failed = !stream->send_text(R"({"t":"send","text":")" + line + "\"}", 300ms);
        EXPECT_LT(Clock::now() - start, 3s) << "send " << i;
    }
    ASSERT_TRUE(failed);
    // The stream is spent: the next send fails without waiting out a limit.
    EXPECT_FALSE(stream->send_text(R"({"t":"ping"})", 5s));
    const auto start = Clock::now();
    stream->close(300ms);
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(WebSocketTransport, a_reset_connection_ends_the_frames)
{
    cs::ChatService chat;
    chat.after_greeting(cs::AfterGreeting::Reset);
    auto stream = greeted(chat);
    ASSERT_NE(stream, nullptr);
    gc::transport::ChatTransport transport(std::move(stream));
    bool timed_out = true;
    const auto start = Clock::now();
    EXPECT_FALSE(transport.receive_server_frame(rt::Clock::now() + 20s, &timed_out));
    EXPECT_FALSE(timed_out);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_FALSE(transport.send_client_frame(gc::frames::client::Ping{}));
}

} // namespace

} // namespace transport_test
