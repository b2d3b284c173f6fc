#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace shopvane::testing {

// A page from fixtures/real, byte for byte.
inline std::string ReadRealFixture(const std::string& name) {
    std::ifstream in(std::string(SHOPVANE_FIXTURES) + "/real/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace shopvane::testing
