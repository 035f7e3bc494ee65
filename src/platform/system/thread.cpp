/*
 * Passes one callable to a new pthread and its outcome back through a `Job` on the caller's stack;
 * what the callable throws is caught on that thread and kept as text.
 */
#include "platform/system/thread.hpp"

#include <cstring>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <pthread.h>

namespace platform::system::thread
{

namespace
{

struct Job
{
    std::string name;
    std::function<void()> fn;
    std::string error;
    bool failed = false;
};

void* run_job(void* data) noexcept
{
    auto* job = static_cast<Job*>(data);
    // Linux refuses a name over 15 bytes instead of shortening it, so "settings-loader-2" is set
    // as "settings-loader".
    pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
    try
    {
        job->fn();
    }
    catch (const std::exception& e)
    {
        job->failed = true;
        job->error = e.what();
    }
    catch (...)
    {
        job->failed = true;
        job->error = "unknown exception";
    }
    return nullptr;
}

} // namespace

std::expected<void, std::string> run_with_stack(
    std::string_view name,
    std::size_t stack_bytes,
    std::function<void()> fn)
{
    Job job{.name = std::string(name), .fn = std::move(fn), .error = {}, .failed = false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // pthread calls return the error number rather than setting `errno`; a size below the system's
    // minimum stack ends here.
    if (const int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0)
    {
        pthread_attr_destroy(&attributes);
        return std::unexpected(
            fmt::format("thread {}: stack of {} bytes refused: {}", name, stack_bytes, std::strerror(error)));
    }
    pthread_t handle{};
    const int error = pthread_create(&handle, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        return std::unexpected(fmt::format("thread {} cannot start: {}", name, std::strerror(error)));
    }
    // Until this returns, the thread may still use `job`; the join also makes its writes to
    // `failed` and `error` visible without a lock.
    pthread_join(handle, nullptr);
    if (job.failed)
    {
        return std::unexpected(fmt::format("thread {} failed: {}", name, job.error));
    }
    return {};
}

} // namespace platform::system::thread
