#pragma once

#include <string>
#include <vector>

namespace corvela {

// The IPv4 addresses of the interfaces that are up, loopback left out: what a phone on
// the same network can type. IPv6 is left out because the pages build "http://a:port".
std::vector<std::string> lan_addresses();

}  // namespace corvela
