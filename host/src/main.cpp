#include "host_app.hpp"

int main() { return corvela::host::run_host(); }
