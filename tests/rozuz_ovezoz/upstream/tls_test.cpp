// The game client over TLS against a loopback server with a certificate made
// here: verification stays on, also when a route pins the main host to an
// address, and the name checked is the URL's, never the pinned address.

#include <csignal>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "support/sandbox.hpp"

// Requests below name only the fields they are about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace rozuz_ovezoz::upstream::tls_test
{
namespace
{

struct KeyFree
{
    void operator()(EVP_PKEY* key) const
    {
        EVP_PKEY_free(key);
    }
};

struct CertFree
{
    void operator()(X509* cert) const
    {
        X509_free(cert);
    }
};

struct ContextFree
{
    void operator()(SSL_CTX* context) const
    {
        SSL_CTX_free(context);
    }
};

void add_extension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A self-signed certificate for the names in `alt_names`, valid for an hour,
// answering one fixed page per connection.
class TlsServer
{
public:
    TlsServer(const std::string& alt_names, const std::filesystem::path& ca_file)
        : key_(EVP_EC_gen("P-256"))
        , cert_(X509_new())
        , context_(SSL_CTX_new(TLS_server_method()))
    {
        // A client that refuses the certificate hangs up while the server
        // still writes its alert; that must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        X509_set_version(cert_.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert_.get()), 3600);
        X509_set_pubkey(cert_.get(), key_.get());
        X509_NAME* name = X509_get_subject_name(cert_.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
        X509_set_issuer_name(cert_.get(), name);
        add_extension(cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert_.get(), NID_subject_alt_name, alt_names.c_str());
        X509_sign(cert_.get(), key_.get(), EVP_sha256());

        FILE* out = fopen(ca_file.c_str(), "w");
        PEM_write_X509(out, cert_.get());
        fclose(out);

        SSL_CTX_use_certificate(context_.get(), cert_.get());
        SSL_CTX_use_PrivateKey(context_.get(), key_.get());

        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }

    ~TlsServer()
    {
        thread_.request_stop();
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    [[nodiscard]] std::uint16_t port() const
    {
        return port_;
    }

private:
    void serve(const std::stop_token& stop)
    {
        while (!stop.stop_requested())
        {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
            {
                return;
            }
            SSL* ssl = SSL_new(context_.get());
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1)
            {
                std::string request;
                char buffer[4096];
                while (request.find("\r\n\r\n") == std::string::npos)
                {
                    int got = SSL_read(ssl, buffer, sizeof buffer);
                    if (got <= 0)
                    {
                        break;
                    }
                    request.append(buffer, static_cast<std::size_t>(got));
                }
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure";
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            close(fd);
        }
    }

    std::unique_ptr<EVP_PKEY, KeyFree> key_;
    std::unique_ptr<X509, CertFree> cert_;
    std::unique_ptr<SSL_CTX, ContextFree> context_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::jthread thread_;
};

TEST(UpstreamTls, verification_stays_on_and_checks_the_urls_name_on_a_pinned_route)
{
    test_support::Sandbox box;
    const auto ca = box.path("ca.pem");
    TlsServer server("DNS:game.test,IP:127.0.0.1", ca);
    const std::string port = std::to_string(server.port());

    ClientEnvironment trusted;
    trusted.hosts.main = "game.test";
    trusted.hosts.de_address = "127.0.0.1";
    trusted.ca_file = ca.string();
    ClientEnvironment untrusted = trusted;
    untrusted.ca_file.reset();
    ClientEnvironment other_name = trusted;
    other_name.hosts.main = "other.test";

    struct Case
    {
        std::string name;
        ClientEnvironment environment;
        std::string route;
        std::string url;
        bool answered;
    };

    const Case cases[] = {
        {"trusted certificate, direct", trusted, "default", "https://127.0.0.1:" + port + "/", true},
        {"trusted certificate, pinned route", trusted, "de", "https://game.test:" + port + "/", true},
        {"unknown issuer", untrusted, "de", "https://game.test:" + port + "/", false},
        {"name not in the certificate", other_name, "de", "https://other.test:" + port + "/", false},
    };
    for (const auto& c : cases)
    {
        auto jar = std::make_shared<proxy_state::cookie_jar::SessionCookieJar>();
        auto client = build_upstream_client(jar, c.route, std::nullopt, c.environment);
        ASSERT_TRUE(client) << client.error();
        auto response = (*client)->fetch({.url = c.url});
        EXPECT_EQ(response.has_value(), c.answered) << c.name << ": " << (response ? "" : response.error().text);
        if (response)
        {
            EXPECT_EQ(response->body, "secure") << c.name;
        }
    }
}

} // namespace
} // namespace rozuz_ovezoz::upstream::tls_test
