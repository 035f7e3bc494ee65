#include "support/process_census.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace test_support
{

namespace fs = std::filesystem;

std::map<std::string, std::string> threads_now()
{
    // ThreadSanitizer starts a helper thread of its own with the process's
    // first thread: one thread started and ended before the first count keeps
    // it out of every difference.
    static const bool helpers_started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)helpers_started;
    std::map<std::string, std::string> found;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found.emplace(task.path().filename().string(), name);
    }
    return found;
}

std::vector<std::string> threads_added(
    const std::map<std::string, std::string>& before,
    const std::map<std::string, std::string>& after)
{
    std::vector<std::string> added;
    for (const auto& [id, name] : after)
    {
        if (!before.contains(id))
        {
            added.push_back(name + " (" + id + ")");
        }
    }
    return added;
}

std::vector<int> unreaped_children()
{
    std::vector<int> found;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
        {
            continue;
        }
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        // "pid (comm) state ppid ...": the name may hold spaces and brackets.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
        {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        std::string parent;
        rest >> state >> parent;
        if (parent == self && state == "Z")
        {
            found.push_back(std::stoi(pid));
        }
    }
    return found;
}

} // namespace test_support
