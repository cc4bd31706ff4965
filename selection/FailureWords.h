#pragma once

#include "platform/selection/AccessibleSelection.h"
#include "platform/selection/CopiedSelection.h"

#include <string>
#include <string_view>

// Why the selection could not be read, in words the person can act on, naming the program they came
// from by the name they know it by. Harbrill shows the last line the reader writes to its standard error.
std::string failureWords(hb::selection::CopiedSelection::Failure failure, std::string_view programName);
std::string failureWords(hb::selection::AccessibleSelection::Failure failure, std::string_view programName);
