/*
 * Walks the system's interface list and collects distinct IPv4 addresses as text, in the order the
 * system gives them.
 */
#include "http/network_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace corvela {

std::vector<std::string> lan_addresses() {
    std::vector<std::string> result;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, the same as having no network.
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can have no address at all; the family test also makes the cast below
        // valid.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        auto const* address = reinterpret_cast<sockaddr_in const*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
        std::string value = text;
        // Catches loopback addresses set on an interface without the loopback flag.
        if (value.rfind("127.", 0) == 0) continue;
        if (std::find(result.begin(), result.end(), value) == result.end()) result.push_back(std::move(value));
    }
    freeifaddrs(list);
    return result;
}

}  // namespace corvela
