#pragma once

#include <functional>

// Called exactly once, on the main thread: true for success.
using BoolCompletion = std::function<void(bool)>;
