#include "process/run_loop.hpp"

#include <exception>

namespace corvela {

void run_until_stopped(net::io_context& io, std::ostream& log) {
    for (;;) {
        // run() may be called again after a handler's exception, without a restart().
        try {
            io.run();
            return;
        } catch (std::exception const& e) {
            log << "corvela-server : erreur inattendue dans un traitement, le serveur continue : " << e.what()
                << std::endl;
        } catch (...) {
            log << "corvela-server : erreur inattendue dans un traitement, le serveur continue" << std::endl;
        }
    }
}

}  // namespace corvela
