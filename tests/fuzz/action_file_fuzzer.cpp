// The host program's action-file reader with any text: it accepts or refuses with a reason,
// and whatever it accepts formats to a file that reads back to the same action.
#include <cstdlib>
#include <string>

#include "app/cli/action_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Action action;
    std::string error;
    if (!ParseAction(text, action, error)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const std::string formatted = FormatAction(action);
    Action again;
    if (!ParseAction(formatted, again, error) || FormatAction(again) != formatted)
        std::abort();
    return 0;
}
