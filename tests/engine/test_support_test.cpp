// The test programs' own support: a fatal failure inside a helper ends the test that called it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void bootThatFails() { ASSERT_TRUE(false) << "the boot stopped halfway"; }

std::string ownProgram() {
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// Run only by the test below, in a process of its own.
TEST(TestSupport, DISABLED_GoesOnAfterAFailedHelper) {
    bootThatFails();
    std::cout << "the test went on after its helper failed" << std::endl;
}

TEST(TestSupport, AFatalFailureInAHelperEndsTheTest) {
    const std::string program = ownProgram();
    ASSERT_FALSE(program.empty());
    const std::string command = "'" + program +
                                "' --gtest_also_run_disabled_tests --gtest_filter=TestSupport.DISABLED_GoesOnAfterAFailedHelper 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), p)) out.append(chunk.data(), n);
    const int status = pclose(p);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("the boot stopped halfway"), std::string::npos) << out;
    EXPECT_EQ(out.find("went on"), std::string::npos) << out;
}
