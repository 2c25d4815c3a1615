/*
 * The process's exit status is whatever run_host returns.
 */
#include "host_app.hpp"

int main(int argc, char** argv) { return corvela::host::run_host({argv + 1, argv + argc}); }
