#pragma once

// The shared test vectors in testdata/, which the pages' tests read too.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/json.hpp>

namespace corvela::testing {

inline boost::json::value read_testdata(std::string const& name) {
    std::ifstream file(std::string(CORVELA_TESTDATA_DIR) + "/" + name);
    if (!file) throw std::runtime_error("testdata/" + name + " introuvable");
    std::stringstream text;
    text << file.rdbuf();
    return boost::json::parse(text.str());
}

}  // namespace corvela::testing
