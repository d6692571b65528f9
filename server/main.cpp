#include "cacheserver.h"
#include "handler.h"
#include "room.h"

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

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using murmelo::cache::HandlerSettings;

constexpr std::string_view Usage =
    "Usage: murmelo-cache [--listen ADDR:PORT] [--expire SECONDS] [--allow-foreign-ip] [--help]\n"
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
    "                       came from (for hosts with several addresses)\n"
    "  --help               show this text\n"
    "\n"
    "Every change of the room goes to standard error as one line: \"ADDR L\" or \"ADDR N\"\n"
    "(registered), \"ADDR X\" (logged out), \"ADDR expired\". SIGTERM and SIGINT stop it.\n";

struct Options
{
    tcp::endpoint listen{asio::ip::address_v4::any(), 80};
    HandlerSettings handler;
};

bool parseEndpoint(std::string_view text, tcp::endpoint &endpoint)
{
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

bool parseSeconds(std::string_view text, std::chrono::seconds &seconds)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 1 ||
        value > 2147483647L)
        return false;
    seconds = std::chrono::seconds(value);
    return true;
}

// Returns -1 to go on, else the exit code.
int parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
            if (!hasValue || !parseSeconds(argv[++i], options.handler.expire)) {
                std::cerr << "murmelo-cache: --expire needs a whole number of seconds, "
                             "1 to 2147483647\n";
                return 2;
            }
        } else {
            std::cerr << "murmelo-cache: unknown argument " << arg << "\n\n" << Usage;
            return 2;
        }
    }
    return -1;
}

// Thousands of clients each hold a connection; take all the descriptors we may.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

/// The IPv4 addresses of this host's interfaces.
std::vector<murmelo::cache::Ipv4> hostAddresses()
{
    std::vector<murmelo::cache::Ipv4> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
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
    raiseDescriptorLimit();
    options.handler.hostAddresses = hostAddresses();

    asio::io_context io{1};
    murmelo::cache::Room room;
    murmelo::cache::Handler handler(room, options.handler);
    murmelo::cache::CacheServer server(io, handler, [](const std::string &line) {
        const std::string text = line + '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
    });

    tcp::endpoint bound;
    try {
        bound = server.listen(options.listen);
    } catch (const boost::system::system_error &e) {
        std::cerr << "murmelo-cache: cannot listen on " << options.listen << ": "
                  << e.code().message() << '\n';
        return 1;
    }
    std::cout << "listening on " << bound << std::endl;

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &ec, int) {
        if (ec)
            return;
        server.stop();
        io.stop();
    });
    io.run();
    return 0;
}
