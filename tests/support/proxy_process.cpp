/*
 * Forks and executes a real proxy binary, waits until its port accepts a TCP connection, and ends
 * it with SIGTERM and a reaping waitpid when the object is destroyed. start() drives it all: it
 * picks a port, has command_line() turn port and options into arguments, and stores the pid only
 * once the child is up. The port and the log path must be set before command_line() runs, because
 * it reads them.
 */
#include "support/proxy_process.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_server.hpp"

namespace test_support
{

namespace
{

bool accepts_connections(std::uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back. The
// socket is closed before the return, so nothing holds the number for the caller.
std::uint16_t free_loopback_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::vector<std::string> ProxyProcess::command_line(const Options& options)
{
    if (options.kind == Kind::Socks5)
    {
        std::vector<std::string> args = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port_)};
        // A password without a user is ignored, here and for tinyproxy; a user without a password
        // gets an empty one.
        if (options.user)
        {
            args.insert(args.end(), {"-u", *options.user, "-P", options.password.value_or("")});
        }
        return args;
    }
    std::ostringstream config;
    config << "Port " << port_ << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 30\n"
           << "MaxClients 20\n"
           << "Allow 127.0.0.1\n"
           << "LogFile \"" << log_.string() << "\"\n"
           << "LogLevel Connect\n";
    if (options.user)
    {
        config << "BasicAuth " << *options.user << " " << options.password.value_or("") << "\n";
    }
    sandbox_.write("tinyproxy.conf", config.str());
    // "-d" keeps tinyproxy in the foreground, so the forked pid stays the proxy's own and can be
    // polled, signalled and reaped.
    return {"/usr/bin/tinyproxy", "-d", "-c", sandbox_.path("tinyproxy.conf").string()};
}

std::unique_ptr<ProxyProcess> ProxyProcess::start(const Options& options)
{
    std::unique_ptr<ProxyProcess> proxy(new ProxyProcess());
    proxy->log_ = proxy->sandbox_.path("proxy.log");
    // The port is free when chosen but another test can take it before the
    // proxy binds it; a proxy that exits at once is started again on another.
    constexpr int ATTEMPTS = 5;
    for (int attempt = 1; attempt <= ATTEMPTS; ++attempt)
    {
        proxy->port_ = free_loopback_port();
        const std::vector<std::string> args = proxy->command_line(options);
        const pid_t pid = fork();
        if (pid == 0)
        {
            // Append mode keeps the output of earlier attempts, which share this log file.
            int out = open(proxy->log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(out, STDERR_FILENO);
            dup2(out, STDOUT_FILENO);
            std::vector<char*> argv;
            for (const auto& a : args)
            {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. The parent then sees an early exit, so a missing
            // binary uses up all attempts before the test fails.
            _exit(127);
        }
        if (pid < 0)
        {
            ADD_FAILURE() << "proxy " << args[0] << " could not be started";
            return nullptr;
        }
        const std::uint16_t port = proxy->port_;
        bool exited = false;
        const bool up = wait_for(
            [&] {
                int status = 0;
                // A child that has ended is reaped right here, so the pid must not be signalled or
                // waited for again once `exited` is true. Testing this before the port keeps a
                // proxy that has already ended from counting as up because another listener
                // answers there.
                exited = waitpid(pid, &status, WNOHANG) == pid;
                return exited || accepts_connections(port);
            },
            std::chrono::seconds(15));
        if (up && !exited)
        {
            proxy->pid_ = pid;
            return proxy;
        }
        if (!exited)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        // Only an early exit earns another attempt; a child that still runs but stays silent for
        // 15 seconds fails the test at once.
        if (!exited || attempt == ATTEMPTS)
        {
            ADD_FAILURE() << "proxy " << args[0] << " did not start on port " << port << ": " << proxy->log();
            return nullptr;
        }
    }
    return nullptr;
}

ProxyProcess::~ProxyProcess()
{
    // The pid is still -1 when no attempt succeeded, and kill(-1) would signal every process this
    // user may signal.
    if (pid_ > 0)
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string ProxyProcess::log() const
{
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace test_support
