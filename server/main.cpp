/*
 * Turns the command line into a listen endpoint, handler settings and connection limits, sizes the
 * connection budget from the descriptor limit and collects this host's IPv4 addresses, then builds
 * room, handler, log and server on one event loop and runs it until SIGINT or SIGTERM. Option
 * parsing ends the program with its own exit code before anything is opened, and the settings are
 * complete before the handler receives them at construction.
 */
#include "cacheserver.h"
#include "handler.h"
#include "log.h"
#include "room.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <ifaddrs.h>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using murmelo::cache::HandlerSettings;

constexpr std::string_view Usage =
    "Usage: murmelo-cache [--listen ADDR:PORT] [--expire SECONDS] [--allow-foreign-ip]\n"
    "                     [--max-per-source N] [--help]\n"
    "\n"
    "The Murmelo IP cache: keeps the addresses of the clients in the room and answers\n"
    "POST /brivet/brivet.php (form fields ip and mode) with \"*|addr|...|C|*\".\n"
    "\n"
    "  --listen ADDR:PORT   address and port to serve (default 0.0.0.0:80); an IPv6\n"
    "                       address is written in brackets, [::]:80. Port 0 picks a free\n"
    "                       port. Once listening, one line \"listening on ADDR:PORT\" naming\n"
    "                       the bound address goes to standard output.\n"
    "  --expire SECONDS     forget an address not refreshed for this long (default 900,\n"
    "                       1 to 2147483647)\n"
    "  --allow-foreign-ip   accept an ip field that differs from the address the request\n"
    "                       came from (for hosts with several addresses); addresses that\n"
    "                       name no single host (0.x.y.z, multicast, 240.0.0.0 and up) are\n"
    "                       refused all the same\n"
    "  --max-per-source N   connections one source address may hold open at once (default\n"
    "                       256, 1 to 1000000): room for an office behind one NAT address;\n"
    "                       never more than half of all connections\n"
    "  --help               show this text\n"
    "\n"
    "Connections: at most the descriptor limit (ulimit -n) less 32 are open at once. When\n"
    "that many are open, or a source holds its share, the connection that has waited\n"
    "longest for its next request is closed to make room; a connection waits at most 30 s\n"
    "for a request, and a request must arrive whole within 10 s of its first byte.\n"
    "\n"
    "Every change of the room goes to standard error as one line: \"ADDR L\" or \"ADDR N\"\n"
    "(registered), \"ADDR X\" (logged out), \"ADDR expired\". A line the log cannot take at\n"
    "once is dropped, and the next line that gets through is preceded by the count of\n"
    "those lost. SIGTERM and SIGINT stop it.\n";

// Descriptors kept back from the connections: standard streams, the listener, the event loop's
// own, the log, and room to accept one connection too many and close it.
constexpr std::size_t DescriptorReserve = 32;

struct Options
{
    tcp::endpoint listen{asio::ip::address_v4::any(), 80};
    HandlerSettings handler;
    murmelo::cache::ServerLimits limits;
};

bool parseEndpoint(std::string_view text, tcp::endpoint &endpoint)
{
    // Splitting at the last colon lets an IPv6 host keep its colons: "[::1]:8080" gives host
    // "[::1]", stripped to "::1", and port "8080"; an unbracketed host with a colon, such as
    // "::1:80", is refused because the split would be ambiguous.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return false;
    unsigned port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The port must be digits up to the very end and at most 65535, so "80x", "" and "70000" all
    // fail, while 0 is let through.
    if (portText.empty() || ec != std::errc{} || end != portText.data() + portText.size() ||
        port > 65535)
        return false;
    boost::system::error_code addressEc;
    const auto address = asio::ip::make_address(std::string(host), addressEc);
    if (addressEc)
        return false;
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    return true;
}

bool parseNumber(std::string_view text, long low, long high, long &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // As with the port, the whole text must be one number, within [low, high]; a number too big
    // for long also fails.
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size() && value >= low &&
           value <= high;
}

// Returns -1 to go on, else the exit code.
int parseOptions(int argc, char **argv, Options &options)
{
    // Arguments are taken left to right, so a repeated option keeps its last value, and --help
    // returns at once, leaving later arguments unchecked.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but stands last in argv fails through this check; otherwise
        // argv[++i] consumes the value so the loop skips it.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--allow-foreign-ip") {
            options.handler.allowForeignIp = true;
        } else if (arg == "--listen") {
            if (!hasValue || !parseEndpoint(argv[++i], options.listen)) {
                std::cerr << "murmelo-cache: --listen needs ADDR:PORT, e.g. 0.0.0.0:80\n";
                return 2;
            }
        } else if (arg == "--expire") {
            long seconds = 0;
            if (!hasValue || !parseNumber(argv[++i], 1, 2147483647L, seconds)) {
                std::cerr << "murmelo-cache: --expire needs a whole number of seconds, "
                             "1 to 2147483647\n";
                return 2;
            }
            options.handler.expire = std::chrono::seconds(seconds);
        } else if (arg == "--max-per-source") {
            long count = 0;
            if (!hasValue || !parseNumber(argv[++i], 1, 1000000, count)) {
                std::cerr << "murmelo-cache: --max-per-source needs a whole number, "
                             "1 to 1000000\n";
                return 2;
            }
            options.limits.maxPerSource = std::size_t(count);
        } else {
            std::cerr << "murmelo-cache: unknown argument " << arg << "\n\n" << Usage;
            return 2;
        }
    }
    return -1;
}

// Thousands of clients each hold a connection; take all the descriptors we may, and return
// how many connections they allow with the reserve kept back.
std::size_t connectionBudget()
{
    // If the limit cannot be read, a limit of 1024 descriptors is assumed, which gives 992
    // connections.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024 - DescriptorReserve;
    // The soft limit is raised to the hard one; if that is refused, the limit is read again so the
    // budget uses what is in force.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Capping at 2^20 keeps an unlimited or very large hard limit from giving a huge budget. A
    // limit of 65536 gives 65504; at 64 or below half is used, so 50 gives 25 and 1 gives 1.
    const rlim_t usable = std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20);
    if (usable <= 2 * DescriptorReserve)
        return std::max<std::size_t>(1, usable / 2);
    return std::size_t(usable - DescriptorReserve);
}

/// The IPv4 addresses of this host's interfaces.
std::vector<murmelo::cache::Ipv4> hostAddresses()
{
    std::vector<murmelo::cache::Ipv4> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    // A failing getifaddrs gives an empty list; entries without an address or not IPv4 are
    // skipped.
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            out.push_back(ntohl(in->sin_addr.s_addr));
        }
    }
    freeifaddrs(list);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (const int code = parseOptions(argc, argv, options); code >= 0)
        return code;
    // A client that goes away while its answer is being written must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    // Both are filled in before the handler and the server are built from these options below.
    options.limits.maxConnections = connectionBudget();
    options.handler.hostAddresses = hostAddresses();

    // Only this thread runs the loop, so the room, handler and log are all used from one thread.
    asio::io_context io{1};
    murmelo::cache::Room room;
    murmelo::cache::Handler handler(room, options.handler);
    murmelo::cache::Log log(STDERR_FILENO);
    // The server reports each change through this callback; log is declared before server, so it
    // is destroyed after it.
    murmelo::cache::CacheServer server(
        io, handler, [&log](const std::string &line) { log.line(line); }, options.limits);

    tcp::endpoint bound;
    try {
        // The returned endpoint is the one actually bound, carrying the real port when port 0 was
        // asked for; a system_error from listen ends the program with code 1.
        bound = server.listen(options.listen);
    } catch (const boost::system::system_error &e) {
        std::cerr << "murmelo-cache: cannot listen on " << options.listen << ": "
                  << e.code().message() << '\n';
        return 1;
    }
    // std::endl flushes, so a reader on a pipe sees this line as soon as the port is bound.
    std::cout << "listening on " << bound << std::endl;

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &ec, int) {
        // An error, such as the wait being cancelled, stops nothing.
        if (ec)
            return;
        // After io.stop(), run() returns and main exits with 0.
        server.stop();
        io.stop();
    });
    io.run();
    return 0;
}
