// The Linux programs' own options, the ones that begin with "--". They are taken off the
// command line before the program sees it, so its DOS-style option parsing never meets them:
// --help and --version are answered here, a mistyped one is refused here, and the options a
// front acts on (--export DIR, --telnet, --line DEVICE) are handed back to main().
#ifndef PC_ENTRY_COMMAND_LINE_H
#define PC_ENTRY_COMMAND_LINE_H

#include <string>
#include <vector>

enum class FrontProgram { pagino, linkora, verbindo };

// A handed-back option as it was given: "--export DIR" or "--export=DIR".
struct FrontOption {
    std::string name;      // "--export"
    bool has_value = false;   // false when the command line ended before the value
    std::string value;
};

struct FrontCommandLine {
    bool answered = false;   // --help, --version or a refused option: main() ends at once
    int exit_status = 0;     // with this status
    std::vector<FrontOption> options;   // in command-line order

    // The last one of that name, or nullptr.
    const FrontOption *find(const char *name) const;
};

// Takes every "--" argument (and the value of one that takes a value), and "-h" and "-V"
// (--help and --version), off argc/argv, which
// keep the program's name and the other arguments in their order. A lone "--" ends the
// front's options: it is removed and every argument after it is left to the program. The
// first --help, --version (or -h, -V) or unknown option decides: its answer is written (help and version
// on standard output, a refusal on standard error) and `answered` is set.
FrontCommandLine take_front_options(FrontProgram program, int &argc, char **argv);

// The help's first lines: "Gebruik: ..." and the program's other forms.
std::string front_usage(FrontProgram program);

#endif
