#pragma once

// A real egress proxy for tests: microsocks (SOCKS5) or tinyproxy (HTTP),
// started on 127.0.0.1 at a free port with a temporary configuration and
// stopped when the object goes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/sandbox.hpp"

namespace test_support
{

class ProxyProcess
{
public:
    enum class Kind
    {
        Socks5,
        Http,
    };

    struct Options
    {
        Kind kind = Kind::Socks5;
        std::optional<std::string> user;
        std::optional<std::string> password;
    };

    // Fails the calling test (and returns null) when the proxy does not come up.
    [[nodiscard]] static std::unique_ptr<ProxyProcess> start(const Options& options);

    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    [[nodiscard]] std::uint16_t port() const
    {
        return port_;
    }

    // What the proxy wrote to its log (microsocks: stderr; tinyproxy: its log file).
    [[nodiscard]] std::string log() const;

private:
    ProxyProcess() = default;

    // The proxy's command line for its port; tinyproxy's config file is
    // written into the sandbox.
    [[nodiscard]] std::vector<std::string> command_line(const Options& options);

    Sandbox sandbox_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::filesystem::path log_;
};

// A port on 127.0.0.1 that was free a moment ago.
[[nodiscard]] std::uint16_t free_loopback_port();

} // namespace test_support
