#pragma once

// The scope guards of a login: whatever way the login ends (an error, an
// exception, a cancelled caller) each gives back what it took. Non-copyable;
// each belongs to the login's own task.

#include <atomic>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::session::guards
{

// Unbinds the character (its cookie and vitals files stay where they are) and
// releases its session lock, unless dismissed: without the lock this copy must
// not go on writing the character's files.
class SessionLockGuard
{
public:
    explicit SessionLockGuard(proxy_state::ProxyState& state)
        : state_(&state)
    {}

    SessionLockGuard(SessionLockGuard&& other) noexcept
        : state_(std::exchange(other.state_, nullptr))
    {}

    SessionLockGuard(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(SessionLockGuard&&) = delete;

    ~SessionLockGuard()
    {
        if (state_ != nullptr)
        {
            {
                auto files = locks::lock_named(state_->session_files, proxy_state::slot::SESSION_FILES);
                locks::lock_named(state_->cookies_path, proxy_state::slot::COOKIES_PATH)->reset();
            }
            locks::lock_named(state_->vitals_path, proxy_state::slot::VITALS_PATH)->reset();
            proxy_state::release_session_lock(*state_);
        }
    }

    // The lock stays held.
    void dismiss()
    {
        state_ = nullptr;
    }

private:
    proxy_state::ProxyState* state_;
};

// Offers the cached credentials back to the record unless let go.
class CredentialsGuard
{
public:
    CredentialsGuard(proxy_state::ProxyState& state, std::optional<proxy_state::SessionCreds> copy)
        : state_(state)
        , copy_(std::move(copy))
    {}

    CredentialsGuard(const CredentialsGuard&) = delete;
    CredentialsGuard& operator=(const CredentialsGuard&) = delete;

    ~CredentialsGuard()
    {
        if (copy_)
        {
            proxy_state::restore_cached_credentials(state_, std::move(*copy_));
        }
    }

    void let_go()
    {
        copy_.reset();
    }

private:
    proxy_state::ProxyState& state_;
    std::optional<proxy_state::SessionCreds> copy_;
};

// One count on the in-flight requests while held.
class InFlightMark
{
public:
    explicit InFlightMark(std::atomic<std::uint64_t>& counter)
        : counter_(&counter)
    {
        counter_->fetch_add(1);
    }

    InFlightMark(const InFlightMark&) = delete;
    InFlightMark& operator=(const InFlightMark&) = delete;

    ~InFlightMark()
    {
        remove();
    }

    void remove()
    {
        if (counter_ != nullptr)
        {
            counter_->fetch_sub(1);
            counter_ = nullptr;
        }
    }

private:
    std::atomic<std::uint64_t>* counter_;
};

// Logs a login that its caller abandoned; disarmed when the login returns.
class LoginAbortGuard
{
public:
    explicit LoginAbortGuard(std::string_view nick)
        : nick_(nick)
    {}

    LoginAbortGuard(const LoginAbortGuard&) = delete;
    LoginAbortGuard& operator=(const LoginAbortGuard&) = delete;
    ~LoginAbortGuard();

    void disarm()
    {
        armed_ = false;
    }

private:
    std::string nick_;
    bool armed_ = true;
};

// A login that failed because its task was told to stop was abandoned by its
// caller: its guard stays armed and says so.
template <typename Result>
void disarm_unless_abandoned(LoginAbortGuard& guard, const Result& result, const std::stop_token& stop)
{
    if (result || !stop.stop_requested())
    {
        guard.disarm();
    }
}

} // namespace rozuz_ovezoz::session::guards
