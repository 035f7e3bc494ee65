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

std::unique_ptr<ProxyProcess> ProxyProcess::start(const Options& options)
{
    std::unique_ptr<ProxyProcess> proxy(new ProxyProcess());
    proxy->port_ = free_loopback_port();
    proxy->log_ = proxy->sandbox_.path("proxy.log");
    std::vector<std::string> args;
    if (options.kind == Kind::Socks5)
    {
        args = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy->port_)};
        if (options.user)
        {
            args.insert(args.end(), {"-u", *options.user, "-P", options.password.value_or("")});
        }
    }
    else
    {
        std::ostringstream config;
        config << "Port " << proxy->port_ << "\n"
               << "Listen 127.0.0.1\n"
               << "Timeout 30\n"
               << "MaxClients 20\n"
               << "Allow 127.0.0.1\n"
               << "LogFile \"" << proxy->log_.string() << "\"\n"
               << "LogLevel Connect\n";
        if (options.user)
        {
            config << "BasicAuth " << *options.user << " " << options.password.value_or("") << "\n";
        }
        proxy->sandbox_.write("tinyproxy.conf", config.str());
        args = {"/usr/bin/tinyproxy", "-d", "-c", proxy->sandbox_.path("tinyproxy.conf").string()};
    }

    pid_t pid = fork();
    if (pid == 0)
    {
        int out = open(proxy->log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, STDERR_FILENO);
        dup2(out, STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : args)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    proxy->pid_ = pid;
    std::uint16_t port = proxy->port_;
    if (pid < 0 || !wait_for([port] { return accepts_connections(port); }))
    {
        ADD_FAILURE() << "proxy " << args[0] << " did not start on port " << port << ": " << proxy->log();
        return nullptr;
    }
    return proxy;
}

ProxyProcess::~ProxyProcess()
{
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
