#pragma once

// For a test that calls a program outside the build: fails it with
// "missing: PROGRAM (Debian package PACKAGE)" when the program is not on PATH, so a machine that
// lacks a tool is told apart from a fault. Every pair must be listed in scripts/test-programs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define REQUIRE_PROGRAM(program, package)                                  \
    do {                                                                   \
        if (std::system("command -v '" program "' >/dev/null 2>&1") != 0)  \
            FAIL() << "missing: " program " (Debian package " package ")"; \
    } while (0)
