// The WebSocket transport against a chat double that misbehaves after its
// greeting: a peer that stops reading bounds every send and the close, and a
// reset connection ends the frames at once instead of leaving the session
// waiting. A "wss" address checks the certificate: a self-signed one is
// refused before any frame goes out.

#include "rozuz_ovezoz/plugins/global_chat/transport.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "support/chat_service/chat_service.hpp"

namespace transport_test
{

namespace
{

namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace cs = test_support::chat_service;
namespace asio = boost::asio;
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
        // Far past its limit, far short of a send that never gives up.
        EXPECT_LT(Clock::now() - start, 10s) << "send " << i;
    }
    ASSERT_TRUE(failed);
    // The stream is spent: the next send fails without waiting out a limit.
    EXPECT_FALSE(stream->send_text(R"({"t":"ping"})", 5s));
    const auto start = Clock::now();
    stream->close(300ms);
    EXPECT_LT(Clock::now() - start, 10s);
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

// One TLS accept on 127.0.0.1 with a self-signed certificate for that
// address; tells whether the client finished the TLS handshake.
class SelfSignedListener
{
public:
    SelfSignedListener()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(
            name,
            "CN",
            MBSTRING_ASC,
            reinterpret_cast<const unsigned char*>("127.0.0.1"),
            -1,
            -1,
            0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        SSL_CTX_use_certificate(tls_.native_handle(), cert);
        SSL_CTX_use_PrivateKey(tls_.native_handle(), key);
        X509_free(cert);
        EVP_PKEY_free(key);

        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] {
            asio::ssl::stream<asio::ip::tcp::socket> stream(io_, tls_);
            boost::system::error_code error;
            acceptor_.accept(stream.next_layer(), error);
            if (error)
            {
                return;
            }
            stream.handshake(asio::ssl::stream_base::server, error);
            handshake_done_ = !error;
        });
    }

    ~SelfSignedListener()
    {
        (void)handshake_completed();
    }

    // Ends the accept and waits for the handshake's outcome.
    [[nodiscard]] bool handshake_completed()
    {
        if (thread_.joinable())
        {
            ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
            thread_.join();
            boost::system::error_code error;
            acceptor_.close(error);
        }
        return handshake_done_;
    }

    SelfSignedListener(const SelfSignedListener&) = delete;
    SelfSignedListener& operator=(const SelfSignedListener&) = delete;

    [[nodiscard]] std::string url() const
    {
        return "wss://127.0.0.1:" + std::to_string(port_) + "/ws";
    }

private:
    asio::io_context io_;
    asio::ssl::context tls_{asio::ssl::context::tls_server};
    asio::ip::tcp::acceptor acceptor_{io_};
    std::uint16_t port_ = 0;
    std::atomic<bool> handshake_done_ = false;
    std::thread thread_;
};

TEST(WebSocketTransport, a_secure_address_refuses_a_certificate_no_root_signed)
{
    SelfSignedListener listener;
    auto socket = gc::transport::open_websocket(listener.url(), 5s);
    ASSERT_FALSE(socket);
    EXPECT_FALSE(socket.error().timed_out) << socket.error().text;
    EXPECT_FALSE(listener.handshake_completed());
}

} // namespace

} // namespace transport_test
