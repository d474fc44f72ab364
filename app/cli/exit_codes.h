// The exit codes of the host program.
#pragma once

enum ExitCode {
    kExitDone = 0,
    kExitCancelled = 1,    // Ctrl-C, or the settings dialog cancelled
    kExitBadInput = 2,     // bad usage, an unreadable input or an unwritable output
    kExitModuleFailed = 3, // the module reported an error
};
