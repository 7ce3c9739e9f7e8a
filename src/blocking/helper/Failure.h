#pragma once

#include <string>

// Ends the run: main prints `message` as the one line on standard error and exits with `status`.
struct Failure
{
    int status;
    std::string message;
};
