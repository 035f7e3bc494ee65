#pragma once

// A host without a view, for tests: requests and window messages are handed
// in by the test and go through the same bridge rules as the window's.
//
// Thread: any.

#include <atomic>
#include <chrono>
#include <expected>
#include <mutex>
#include <string>

#include "platform/webview/bridge.hpp"
#include "platform/webview/webview.hpp"

namespace platform::webview::fake
{

class FakeHost final : public Host
{
public:
    FakeHost();

    [[nodiscard]] Origins origins() const override;
    [[nodiscard]] std::string front_end_url() const override;
    [[nodiscard]] std::expected<void, std::string> start(Handlers handlers) override;
    void run() override;
    void quit() override;
    [[nodiscard]] std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload)
        override;

    // A request of the view; waits for the answer.
    [[nodiscard]] Response request(Request request);
    // A GET of "vivovir://<host><target>" from that origin.
    [[nodiscard]] Response get(Origin origin, std::string_view target);

    // The front end's top document calling a command (with the secret).
    [[nodiscard]] CommandResult invoke(std::string_view name, nlohmann::json args = nlohmann::json::object());
    // A message as any frame may post it; the error is the page's rejection text.
    [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> post_message(
        const nlohmann::json& message,
        std::chrono::milliseconds wait = std::chrono::seconds(5));
    // The events waiting, taken as the front end's poll would take them.
    [[nodiscard]] nlohmann::json take_events();

    // What the view shows; the bridge serves only the front end.
    void set_shows_front_end(bool shows);
    [[nodiscard]] const std::string& secret() const;
    [[nodiscard]] bool quit_requested() const;

private:
    std::string secret_;
    Handlers handlers_;
    bridge::EventQueue events_;
    std::atomic<bool> shows_front_end_{true};
    std::atomic<bool> quit_{false};
};

} // namespace platform::webview::fake
