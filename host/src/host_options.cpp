/*
 * Reads the words in order and stops at the first unknown one, returning an error in place of
 * partly filled options.
 */
#include "host_options.hpp"

namespace corvela::host {

shell::result<host_options> parse_host_arguments(const std::vector<std::string>& arguments) {
    host_options options;
    for (const auto& argument : arguments) {
        if (argument == "--automation")
            options.automation = true;
        else
            return shell::error{"unknown argument: " + argument};
    }
    return options;
}

}  // namespace corvela::host
