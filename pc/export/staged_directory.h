// Files written into a directory under temporary names and given their own names only
// when all of them are complete: an export that fails or is interrupted leaves the
// directory as it found it.
#ifndef PC_EXPORT_STAGED_DIRECTORY_H
#define PC_EXPORT_STAGED_DIRECTORY_H

#include <string>
#include <vector>

class StagedDirectory {
public:
    // Makes the directory when it is missing; false with a Dutch message naming it when it
    // cannot be made, is no directory or cannot be written.
    bool open(const std::string &path, std::string &error);
    // Writes one file under a temporary name; false with a message saying what failed.
    bool stage(const std::string &name, const std::string &bytes, std::string &error);
    // Renames every staged file to its own name, replacing a file of that name.
    bool commit(std::string &error);
    // Removes the staged files that were not committed, and the directory when open() made
    // it and nothing was committed.
    void discard();
    ~StagedDirectory() { discard(); }

private:
    struct Staged {
        std::string temporary, final_name;
    };
    std::string path_;
    std::vector<Staged> staged_;
    bool made_ = false;
    bool committed_ = false;
};

// SIGINT, SIGTERM and SIGHUP are noted instead of ending the program, so that the export
// can clean up; true once one came.
void export_catch_interrupts();
bool export_interrupted();
// Ends the program by the signal that was noted, as it would have without the handler.
[[noreturn]] void export_die_of_interrupt();

#endif
