#pragma once
#include "MessagePrompter.h"

namespace desk {

// The desk's screens ask through the suite's one prompter.
using Prompter = vm::MessagePrompter;
using MessageBoxPrompter = vm::MessageBoxPrompter;

} // namespace desk
