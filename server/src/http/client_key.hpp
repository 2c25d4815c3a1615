#pragma once

#include <string>

#include <boost/asio/ip/address.hpp>

namespace corvela {

// What a client is counted under by the per-client limits (connections, room creations):
// an IPv4 address as itself, an IPv4-mapped IPv6 address as its IPv4 address, and any
// other IPv6 address as its /64 ("2001:db8:1:2::/64"), since one home or one host gets a
// whole /64 and picks addresses in it at will.
std::string client_key(boost::asio::ip::address const& address);

}  // namespace corvela
