#pragma once

// Owning wrappers for libcurl's C handles, and the one process-wide init.

#include <expected>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace rozuz_ovezoz::http::curl_handle
{

// Runs curl_global_init once, before the first handle; safe from any thread.
void ensure_global_init();

struct EasyDeleter
{
    void operator()(CURL* easy) const noexcept
    {
        // Without it curl sets SIGPIPE aside and back around the clean-up, two
        // syscalls for a handle that a reset put back to curl's defaults; the
        // handle is out of its multi by then, so nothing is sent on a socket.
        (void)curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_cleanup(easy);
    }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter
{
    void operator()(CURLM* multi) const noexcept
    {
        curl_multi_cleanup(multi);
    }
};

using Multi = std::unique_ptr<CURLM, MultiDeleter>;

struct UrlDeleter
{
    void operator()(CURLU* url) const noexcept
    {
        curl_url_cleanup(url);
    }
};

using Url = std::unique_ptr<CURLU, UrlDeleter>;

// A string list (headers, resolve entries) that frees itself.
class Slist
{
public:
    Slist() = default;

    ~Slist()
    {
        curl_slist_free_all(head_);
    }

    Slist(Slist&& other) noexcept
        : head_(other.head_)
    {
        other.head_ = nullptr;
    }

    Slist& operator=(Slist&& other) noexcept
    {
        if (this != &other)
        {
            curl_slist_free_all(head_);
            head_ = other.head_;
            other.head_ = nullptr;
        }
        return *this;
    }

    Slist(const Slist&) = delete;
    Slist& operator=(const Slist&) = delete;

    // False when curl could not copy the text.
    bool append(const std::string& line);

    [[nodiscard]] curl_slist* get() const
    {
        return head_;
    }

    [[nodiscard]] bool empty() const
    {
        return head_ == nullptr;
    }

private:
    curl_slist* head_ = nullptr;
};

// A URL handle holding `url`, or curl's wording of why it does not parse.
[[nodiscard]] std::expected<Url, std::string> parse(const std::string& url, unsigned flags = 0);

// A URL part as a std::string, or none when curl has no such part.
bool get_part(CURLU* url, CURLUPart part, std::string& out, unsigned flags = 0);

} // namespace rozuz_ovezoz::http::curl_handle
