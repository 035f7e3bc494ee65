#include "rozuz_ovezoz/http/curl_handle.hpp"

#include <mutex>

namespace rozuz_ovezoz::http::curl
{

void ensure_global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Slist::append(const std::string& line)
{
    curl_slist* grown = curl_slist_append(head_, line.c_str());
    if (grown == nullptr)
    {
        return false;
    }
    head_ = grown;
    return true;
}

std::expected<Url, std::string> parse(const std::string& url, unsigned flags)
{
    ensure_global_init();
    Url handle(curl_url());
    if (!handle)
    {
        return std::unexpected("out of memory");
    }
    CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), flags);
    if (rc != CURLUE_OK)
    {
        return std::unexpected(curl_url_strerror(rc));
    }
    return handle;
}

bool get_part(CURLU* url, CURLUPart part, std::string& out, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
    {
        return false;
    }
    out = text;
    curl_free(text);
    return true;
}

} // namespace rozuz_ovezoz::http::curl
