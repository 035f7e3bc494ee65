#include "support/update_server.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>

namespace test_support
{

namespace
{

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
    {
        throw std::runtime_error("failed: " + command);
    }
}

} // namespace

UpdateServer::UpdateServer(const std::filesystem::path& folder)
    : cert_(folder / "cert.pem")
    , key_(folder / "key.pem")
{
    std::filesystem::create_directories(folder);
    run(fmt::format(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:TRUE "
        "-keyout '{}' -out '{}' 2>/dev/null",
        key_.string(),
        cert_.string()));
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        requested_.push_back(request.path);
        if (const auto moved = redirects_.find(request.path); moved != redirects_.end())
        {
            response.set_redirect(moved->second, 302);
            return;
        }
        const auto found = answers_.find(request.path);
        if (found == answers_.end())
        {
            response.status = 404;
            return;
        }
        response.status = found->second.status;
        if (found->second.status != 204)
        {
            response.set_content(found->second.body, found->second.content_type);
        }
    });
    port_ = static_cast<std::uint16_t>(server_->bind_to_any_port("127.0.0.1"));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

UpdateServer::~UpdateServer()
{
    server_->stop();
    thread_.join();
}

std::string UpdateServer::url(const std::string& path) const
{
    return fmt::format("https://127.0.0.1:{}{}", port_, path);
}

void UpdateServer::set(const std::string& path, Answer answer)
{
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

void UpdateServer::redirect(const std::string& path, const std::string& location)
{
    std::lock_guard lock(mutex_);
    redirects_[path] = location;
}

std::vector<std::string> UpdateServer::requested()
{
    std::lock_guard lock(mutex_);
    return requested_;
}

SigningKey::SigningKey(const std::filesystem::path& where)
    : folder(where)
    , public_file(where / "update.pub")
    , secret_file(where / "update.key")
{
    std::filesystem::create_directories(folder);
    run(fmt::format("minisign -G -f -W -p '{}' -s '{}' >/dev/null", public_file.string(), secret_file.string()));
}

std::string SigningKey::pubkey_setting() const
{
    return base64(read_all(public_file));
}

std::string SigningKey::signature_of(const std::string& content, const std::string& trusted_comment) const
{
    // One shell word, whatever the comment holds.
    std::string quoted = "'";
    for (const char c : trusted_comment)
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    static int sequence = 0;
    const auto file = folder / fmt::format("package-{}", sequence++);
    {
        std::ofstream out(file, std::ios::binary);
        out << content;
    }
    run(fmt::format("minisign -S -s '{}' -m '{}' -t {} >/dev/null", secret_file.string(), file.string(), quoted));
    return base64(read_all(file.string() + ".minisig"));
}

std::string base64(const std::string& bytes)
{
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += ALPHABET[(n >> 6) & 63];
        out += ALPHABET[n & 63];
    }
    if (const auto rest = bytes.size() - i; rest > 0)
    {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
        {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace test_support
