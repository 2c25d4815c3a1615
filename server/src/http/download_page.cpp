/*
 * Offers one Debian package for download: a French page that links it, and the route that sends
 * its bytes. Both compute the file name from the compiled-in version and look at the disk on every
 * request, so adding or removing the file takes effect without a restart. The bytes come from
 * make_file_response, whose headers are then adjusted for a download.
 */
#include "http/download_page.hpp"

#include <system_error>
#include <variant>

#include "corvela_version.hpp"
#include "http/file_response.hpp"
#include "http/json_response.hpp"

namespace corvela {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view package_type = "application/vnd.debian.binary-package";

// The package file, when it is there as a regular file (not a link to elsewhere).
bool package_present(std::filesystem::path const& download_dir) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link fails the regular-file test. With the
    // error_code form, a missing file or folder gives false instead of an exception.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(download_dir / offered_package_name(), ec));
}

string_response html_page(string_request const& request, http::status status, std::string const& body) {
    string_response response{status, request.version()};
    response.set(http::field::server, "corvela-server");
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set(http::field::cache_control, "no-cache");
    response.keep_alive(request.keep_alive());
    response.body() = "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>Télécharger Corvela</title></head><body>" +
                      body + "</body></html>\n";
    response.prepare_payload();
    return response;
}

}  // namespace

// A version of "1.2.3" gives corvela_1.2.3_amd64.deb.
std::string offered_package_name() { return std::string("corvela_") + CORVELA_VERSION + "_amd64.deb"; }

http_response serve_download_page(string_request const& request, std::filesystem::path const& download_dir) {
    if (!package_present(download_dir))
        return html_page(request, http::status::not_found,
                         "<h1>Corvela</h1><p>Le programme de bureau Corvela n'est pas proposé sur ce serveur.</p>");
    std::string const name = offered_package_name();
    return html_page(request, http::status::ok,
                     "<h1>Corvela " CORVELA_VERSION "</h1><p><a href=\"/download/" + name + "\">Télécharger " + name +
                         "</a> (Debian et Ubuntu, 64 bits)</p><p>Installez-le avec : <code>sudo apt install ./" + name +
                         "</code></p>");
}

http_response serve_download_file(string_request const& request, std::string_view name,
                                  std::filesystem::path const& download_dir) {
    // The name must equal the computed one before it is joined to the folder, so no other path can
    // be built from the request.
    if (name != offered_package_name() || !package_present(download_dir))
        return error_response(http::status::not_found, "Fichier introuvable.", request.version(), request.keep_alive());
    http_response answer = make_file_response(request, download_dir / name, revalidate_cache, false);
    std::visit(
        [&](auto& message) {
            // The 404 and 416 answers carry a JSON body and must keep the type that error_response
            // gave them.
            if (message.result() != http::status::ok && message.result() != http::status::partial_content) return;
            // Replaces application/octet-stream, which mime_type_for gives because its table has
            // no deb entry.
            message.set(http::field::content_type, package_type);
            message.set(http::field::content_disposition, "attachment; filename=\"" + std::string(name) + "\"");
        },
        answer);
    return answer;
}

}  // namespace corvela
