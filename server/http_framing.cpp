#include "server/http_framing.h"

#include <algorithm>
#include <boost/beast/core/string.hpp>

namespace http = boost::beast::http;

namespace framing {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

HeadScan scanHead(std::string_view input, std::size_t scanned)
{
    scanned = std::min(scanned, input.size());
    const std::size_t end = input.find("\r\n\r\n", scanned < 3 ? 0 : scanned - 3);
    for (std::size_t at = input.find('\n', scanned); at < std::min(end, input.size());
         at = input.find('\n', at + 1))
        if (at == 0 || input[at - 1] != '\r')
            return {HeadScan::Kind::Malformed, at + 1,
                    Fault{"malformed request: a line not ended by CRLF", "bare LF"}};
    if (end == std::string_view::npos)
        return {HeadScan::Kind::Partial, input.size()};
    const std::string_view head = input.substr(0, end + 4);
    if (head.find("\r\n ") != std::string_view::npos ||
        head.find("\r\n\t") != std::string_view::npos)
        return {HeadScan::Kind::Malformed, head.size(),
                Fault{"malformed request: a header line is folded", "folded header line"}};
    return {HeadScan::Kind::Complete, head.size()};
}

std::optional<Fault> transferCodingFault(const http::request_header<> &head)
{
    const auto fault = [](const char *problem) {
        return Fault{std::string("malformed request: ") + problem, problem};
    };
    int codings = 0;
    for (const auto &field : head) {
        if (field.name() != http::field::transfer_encoding)
            continue;
        ++codings;
        const std::string_view coding =
            trimmed(std::string_view(field.value().data(), field.value().size()));
        if (!boost::beast::iequals(boost::beast::string_view(coding.data(), coding.size()),
                                   "chunked"))
            return fault("transfer coding other than chunked");
    }
    if (codings > 1)
        return fault("transfer coding given twice");
    if (codings == 1 && head.find(http::field::content_length) != head.end())
        return fault("both Content-Length and Transfer-Encoding");
    return std::nullopt;
}

void setReplyHead(http::response_header<> &head, const HttpReply &reply, bool close)
{
    head.version(11);
    head.result(unsigned(reply.status));
    head.set(http::field::content_type, "application/json; charset=utf-8");
    head.set(http::field::cache_control, "no-store");
    if (!reply.allow.empty())
        head.set(http::field::allow, reply.allow);
    if (!reply.retryAfter.empty())
        head.set(http::field::retry_after, reply.retryAfter);
    if (close)
        head.set(http::field::connection, "close");
}

std::string errorBody(const std::string &message)
{
    std::string json;
    json.reserve(message.size() + 12);
    json += "{\"error\":\"";
    json += message;
    json += "\"}";
    return json;
}

} // namespace framing
