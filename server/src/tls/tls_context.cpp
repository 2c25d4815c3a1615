#include "tls/tls_context.hpp"

#include <fstream>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace corvela {

namespace {

bool readable(std::filesystem::path const& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).good();
}

// Whether the file holds a private key at all, matching or not: OpenSSL refuses a key
// that is not the certificate's with the same error as one it cannot read.
bool holds_private_key(std::filesystem::path const& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), &BIO_free);
    if (!file) return false;
    // No passphrase: a protected key reads as none instead of a prompt on the terminal.
    auto const no_passphrase = [](char*, int, int, void*) { return 0; };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(file.get(), nullptr, no_passphrase, nullptr), &EVP_PKEY_free);
    ERR_clear_error();
    return key != nullptr;
}

}  // namespace

std::shared_ptr<ssl::context> load_tls_context(std::filesystem::path const& certificate,
                                               std::filesystem::path const& key, std::string& error) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* const native = context->native_handle();
    context->set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                         ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    // A client may not make the server redo the expensive part of a handshake at will.
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    // Pages sit idle most of the time: their TLS buffers (some 34 KiB each) go back to
    // the heap between records, so a thousand pages do not hold 34 MB for nothing.
    SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
    // Without it OpenSSL would ask for a passphrase on the terminal and wait there.
    context->set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });

    error_code ec;
    if (!readable(certificate)) {
        error = "certificat TLS introuvable ou illisible : " + certificate.string();
        return nullptr;
    }
    if (!readable(key)) {
        error = "clé privée TLS introuvable ou illisible : " + key.string();
        return nullptr;
    }
    context->use_certificate_chain_file(certificate.string(), ec);
    if (ec) {
        error = "le fichier " + certificate.string() + " ne contient pas de certificat PEM valide";
        return nullptr;
    }
    if (!holds_private_key(key)) {
        error = "le fichier " + key.string() +
                " ne contient pas de clé privée PEM lisible (une clé protégée par mot de passe n'est pas prise en charge)";
        return nullptr;
    }
    context->use_private_key_file(key.string(), ssl::context::pem, ec);
    if (ec || SSL_CTX_check_private_key(native) != 1) {
        ERR_clear_error();
        error = "la clé privée " + key.string() + " ne correspond pas au certificat " + certificate.string();
        return nullptr;
    }
    return context;
}

}  // namespace corvela
