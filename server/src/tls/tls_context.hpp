#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "net/net.hpp"

namespace corvela {

// The server side of TLS with this certificate chain and private key (PEM): TLS 1.2 at
// least, no compression, no renegotiation, OpenSSL's default ciphers in the server's
// order. Null when a file cannot be read or the key is not the certificate's; the
// error text is then one French line for stderr, naming the files and never their content.
std::shared_ptr<ssl::context> load_tls_context(std::filesystem::path const& certificate,
                                               std::filesystem::path const& key, std::string& error);

}  // namespace corvela
