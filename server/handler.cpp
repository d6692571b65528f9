// clang-format off
// The IP-cache exchange: one HTTP/1.x request, one answer.
//
//   request = "POST" SP target SP version CRLF *(header CRLF) CRLF body
//   target  = "/brivet/brivet.php" [ "?" query ]   ; the query is ignored; other paths: 404
//                                                  ; other methods: 405 with Allow: POST
//   headers : at most 8192 bytes with the request line (else 431); Content-Type must be
//             application/x-www-form-urlencoded, parameters allowed (else 415)
//   body    = pair *( "&" pair )                   ; at most 1024 bytes (else 413)
//             ; empty pairs are skipped; exactly one "ip" and one "mode", in either order,
//             ; nothing else (else 400)
//   pair    = name "=" value                       ; "+" is a space, "%" HEXDIG HEXDIG a byte;
//                                                  ; a pair without "=" or a bad "%": 400
//   mode    = "L" / "N" / "X"                      ; log in, refresh, log out; exact case
//                                                  ; (else 400)
//   ip      = octet "." octet "." octet "." octet  ; octet: 0..255 in decimal, no leading zero;
//             ; must be the connection's source address; a loopback source may also name any
//             ; 127.x.y.z or any address of this host's own interfaces (else 403;
//             ; --allow-foreign-ip lifts the equality, not the syntax)
//
//   answer  = "*|" *( ip "|" ) mode "|*"           ; 200 text/plain: the room after the request,
//                                                  ; oldest registration first
//   refusal = reason LF                            ; 4xx or 503 text/plain, never a frame
//
// L and N register an unknown address (N too, so a restarted cache fills up again within one
// refresh period) and renew a known one; X forgets it. A new address beyond the room's
// capacity gets 503. Addresses not renewed within the expiry time are forgotten.
// clang-format on

#include "handler.h"

#include <algorithm>

namespace murmelo::cache {

namespace {

struct Form
{
    std::optional<std::string> ip;
    std::optional<std::string> mode;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> formDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Empty on success, else the reason for a 400.
std::string parseForm(std::string_view body, Form &form)
{
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return "malformed form body: a field without \"=\"";
        const auto name = formDecode(pair.substr(0, eq));
        const auto value = formDecode(pair.substr(eq + 1));
        if (!name || !value)
            return "malformed form body: bad percent-encoding";
        std::optional<std::string> *slot = nullptr;
        if (*name == "ip")
            slot = &form.ip;
        else if (*name == "mode")
            slot = &form.mode;
        else
            return "unknown form field; only ip and mode are accepted";
        if (*slot)
            return "duplicate form field " + *name;
        *slot = *value;
    }
    if (!form.ip)
        return "missing form field ip";
    if (!form.mode)
        return "missing form field mode";
    return {};
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isFormContentType(std::string_view value)
{
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    constexpr std::string_view expected = "application/x-www-form-urlencoded";
    if (value.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (lower(value[i]) != expected[i])
            return false;
    }
    return true;
}

} // namespace

Handler::Handler(Room &room, HandlerSettings settings) : m_room(room), m_settings(settings) {}

Response Handler::refusal(unsigned status, std::string_view reason)
{
    Response response;
    response.status = status;
    response.body.assign(reason);
    response.body += '\n';
    return response;
}

void Handler::expire(Clock::time_point now, std::vector<std::string> &changes)
{
    for (const Ipv4 address : m_room.forgetRefreshedBefore(now - m_settings.expire))
        changes.push_back(formatIpv4(address) + " expired");
}

std::vector<std::string> Handler::sweep(Clock::time_point now)
{
    std::vector<std::string> changes;
    expire(now, changes);
    return changes;
}

Response Handler::handle(const Request &request, std::optional<Ipv4> source, Clock::time_point now)
{
    std::vector<std::string> changes;
    expire(now, changes);
    Response response = [&] {
        const std::string_view path = request.target.substr(0, request.target.find('?'));
        if (path != CachePath)
            return refusal(404, "not found: the cache answers at /brivet/brivet.php only");
        if (request.method != "POST") {
            Response r = refusal(405, "method not allowed: use POST");
            r.allowPost = true;
            return r;
        }
        if (request.body.size() > MaxBodyBytes)
            return refusal(413, "request body too large: at most 1024 bytes");
        if (!isFormContentType(request.contentType))
            return refusal(415, "unsupported content type: use "
                                "application/x-www-form-urlencoded");
        Form form;
        if (const std::string reason = parseForm(request.body, form); !reason.empty())
            return refusal(400, reason);
        const std::string &mode = *form.mode;
        if (mode != "L" && mode != "N" && mode != "X")
            return refusal(400, "bad mode: must be L, N or X");
        const std::optional<Ipv4> ip = parseIpv4(*form.ip);
        if (!ip)
            return refusal(403, "ip is not a dotted IPv4 address");
        if (!m_settings.allowForeignIp) {
            const bool fromHere = source && isLoopback(*source);
            const bool same =
                source && (*source == *ip || (fromHere && isLoopback(*ip)) ||
                           (fromHere && std::find(m_settings.hostAddresses.begin(),
                                                  m_settings.hostAddresses.end(),
                                                  *ip) != m_settings.hostAddresses.end()));
            if (!same)
                return refusal(403, "ip differs from the address the request came from");
        }
        if (mode == "X") {
            if (m_room.remove(*ip))
                changes.push_back(*form.ip + " X");
        } else {
            switch (m_room.refresh(*ip, now)) {
            case Room::Result::Added:
                changes.push_back(*form.ip + ' ' + mode);
                break;
            case Room::Result::Refreshed:
                break;
            case Room::Result::Full:
                return refusal(503, "the room is full");
            }
        }
        Response ok;
        const std::string &list = m_room.listText();
        ok.body.reserve(list.size() + 5);
        ok.body += "*|";
        ok.body += list;
        ok.body += mode;
        ok.body += "|*";
        return ok;
    }();
    response.changes = std::move(changes);
    return response;
}

} // namespace murmelo::cache
