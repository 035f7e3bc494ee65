#pragma once

// A stand-in for the update host: https on 127.0.0.1 with a certificate made
// for the run (its file is the CA bundle a client must trust), answering the
// manifest and the package that a test sets, and counting what was asked.
// Also the test's signing key, made with minisign, and signatures by it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class SSLServer;
}

namespace test_support
{

struct Answer
{
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

class UpdateServer
{
public:
    // Writes "cert.pem" and "key.pem" into `folder`.
    explicit UpdateServer(const std::filesystem::path& folder);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    [[nodiscard]] std::uint16_t port() const
    {
        return port_;
    }

    // "https://127.0.0.1:<port><path>"
    [[nodiscard]] std::string url(const std::string& path) const;

    [[nodiscard]] const std::filesystem::path& ca_file() const
    {
        return cert_;
    }

    // Unset paths answer 404.
    void set(const std::string& path, Answer answer);
    // `path` answers 302 to `location`.
    void redirect(const std::string& path, const std::string& location);
    [[nodiscard]] std::vector<std::string> requested();

private:
    std::filesystem::path cert_;
    std::filesystem::path key_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::string> redirects_;
    std::vector<std::string> requested_;
};

// A minisign key pair made in `folder` ("update.pub", "update.key").
struct SigningKey
{
    explicit SigningKey(const std::filesystem::path& folder);

    // The Base64 text of the public key file, as the updater's setting holds it.
    [[nodiscard]] std::string pubkey_setting() const;
    // The Base64 text of the signature file of `content`, as manifests carry it,
    // signed by the minisign program with `trusted_comment`.
    [[nodiscard]] std::string signature_of(
        const std::string& content,
        const std::string& trusted_comment = "keldmark test release") const;

    std::filesystem::path folder;
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
};

// The Base64 of `bytes` (standard alphabet, padded).
[[nodiscard]] std::string base64(const std::string& bytes);

} // namespace test_support
