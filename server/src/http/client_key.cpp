#include "http/client_key.hpp"

#include <algorithm>

namespace corvela {

std::string client_key(boost::asio::ip::address const& address) {
    namespace ip = boost::asio::ip;
    if (address.is_v4()) return address.to_string();
    ip::address_v6 const v6 = address.to_v6();
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    // The scope of a link-local address is left out with the host part.
    ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace corvela
