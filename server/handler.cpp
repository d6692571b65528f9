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
//             ; --allow-foreign-ip lifts the equality, not the syntax); never 0.x.y.z,
//             ; multicast, 240.0.0.0/4 or 255.255.255.255 (403 with or without the flag)
//
//   answer  = "*|" *( ip "|" ) mode "|*"           ; 200 text/plain: the room after the request,
//                                                  ; oldest registration first; at most 32000
//                                                  ; characters, all that a client reads
//   refusal = sentence LF                          ; 4xx or 503 text/plain, never a frame: what
//                                                  ; is wrong and what to do; it quotes nothing
//                                                  ; of the request but parsed addresses
//
// L and N register an unknown address (N too, so a restarted cache fills up again within one
// refresh period) and renew a known one; X forgets it. A new address that would take the
// room past 32767 addresses or its answer past 32000 characters gets 503. Addresses not
// renewed within the expiry time are forgotten.
// clang-format on

#include "handler.h"

#include "hexdigit.h"

#include <algorithm>

namespace murmelo::cache {

namespace {

struct Form
{
    std::optional<std::string> ip;
    std::optional<std::string> mode;
};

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
            const int high = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
            const int low = hexDigitValue(static_cast<unsigned char>(text[i + 2]));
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

// Empty on success, else what is wrong, for a 400.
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
            return "The form has a field without \"=\"";
        const auto name = formDecode(pair.substr(0, eq));
        const auto value = formDecode(pair.substr(eq + 1));
        if (!name || !value)
            return "The form has a bad percent-encoding";
        std::optional<std::string> *slot = nullptr;
        if (*name == "ip")
            slot = &form.ip;
        else if (*name == "mode")
            slot = &form.mode;
        else
            return "The form has a field other than ip and mode";
        if (*slot)
            return "The form has the field " + *name + " twice";
        *slot = *value;
    }
    if (!form.ip)
        return "The form has no field ip";
    if (!form.mode)
        return "The form has no field mode";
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

// The length of the frame around a list of addresses of `listSize` characters.
constexpr std::size_t frameLength(std::size_t listSize)
{
    return listSize + 5; // "*|", the mode letter, "|*"
}

} // namespace

Handler::Handler(Room &room, HandlerSettings settings) : m_room(room), m_settings(settings) {}

std::string Handler::foreignReason(std::optional<Ipv4> source, Ipv4 ip) const
{
    if (!source)
        return "This request came over IPv6, where the cache cannot tell who is asking; reach "
               "the cache by an IPv4 address.";
    if (*source == ip)
        return {};
    if (isLoopback(*source)) {
        // A request from loopback comes from this host.
        if (isLoopback(ip) ||
            std::find(m_settings.hostAddresses.begin(), m_settings.hostAddresses.end(), ip) !=
                m_settings.hostAddresses.end())
            return {};
        return "This request came from this computer (" + formatIpv4(*source) + ") but names " +
               formatIpv4(ip) +
               ", which is none of its addresses; pick one of this computer's addresses in the "
               "connect window.";
    }
    return "This request came from " + formatIpv4(*source) + " but names " + formatIpv4(ip) +
           "; pick " + formatIpv4(*source) + " in the connect window and connect again.";
}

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
            return refusal(404, "Nothing is served at this path; send the form to "
                                "/brivet/brivet.php.");
        if (request.method != "POST") {
            Response r = refusal(405, "This method is not accepted; send the form with POST.");
            r.allowPost = true;
            return r;
        }
        if (request.body.size() > MaxBodyBytes)
            return refusal(413, "The request body is longer than 1024 bytes; send only the "
                                "form fields ip and mode.");
        if (!isFormContentType(request.contentType))
            return refusal(415, "The request body is not a form; send it as "
                                "application/x-www-form-urlencoded.");
        Form form;
        if (const std::string wrong = parseForm(request.body, form); !wrong.empty())
            return refusal(400, wrong + "; send the form ip=ADDRESS&mode=L (or N or X).");
        const std::string &mode = *form.mode;
        if (mode != "L" && mode != "N" && mode != "X")
            return refusal(400, "The mode is not L, N or X; send L to log in, N to refresh "
                                "or X to log out.");
        const std::optional<Ipv4> ip = parseIpv4(*form.ip);
        if (!ip)
            return refusal(403, "The ip field is not a dotted IPv4 address; pick an IPv4 "
                                "address in the connect window.");
        if (!isUnicastHost(*ip))
            return refusal(403, "The address " + formatIpv4(*ip) +
                                    " names no single host, so chat lines sent to it would "
                                    "reach many hosts or none; pick this computer's own address "
                                    "in the connect window.");
        if (!m_settings.allowForeignIp) {
            if (const std::string wrong = foreignReason(source, *ip); !wrong.empty())
                return refusal(403, wrong);
        }
        if (mode == "X") {
            if (m_room.remove(*ip))
                changes.push_back(*form.ip + " X");
        } else {
            const bool known = m_room.contains(*ip);
            if (!known && m_room.size() >= m_room.capacity())
                return refusal(503, "The room is full (" + std::to_string(m_room.capacity()) +
                                        " addresses); try again when somebody has left.");
            if (!known &&
                frameLength(m_room.listTextSize() + formattedLength(*ip) + 1) > MaxAnswerChars)
                return refusal(503, "The room's answer would grow past 32000 characters, more "
                                    "than a client reads; try again when somebody has left.");
            if (m_room.refresh(*ip, now) == Room::Result::Added)
                changes.push_back(*form.ip + ' ' + mode);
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
