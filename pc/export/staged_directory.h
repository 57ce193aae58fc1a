// Files written into a directory under temporary names and given their own names only
// when all of them are complete: an export that fails or is interrupted leaves the
// directory as it found it. The temporary files live in a hidden folder of the export's
// own inside the directory, locked for as long as the export runs, so that the next export
// can tell the folder of one that was killed from that of one still running.
#ifndef PC_EXPORT_STAGED_DIRECTORY_H
#define PC_EXPORT_STAGED_DIRECTORY_H

#include <string>
#include <vector>

class StagedDirectory {
public:
    // Makes the directory when it is missing, and the hidden folder in it; false with a
    // Dutch message naming it when it cannot be made, is no directory or cannot be written.
    bool open(const std::string &path, std::string &error);
    // Writes one file under a temporary name; false with a message saying what failed.
    bool stage(const std::string &name, const std::string &bytes, std::string &error);
    // The same in two steps, for files written on several threads: reserve() takes the
    // name among those the commit gives (in the order they are reserved), on one thread;
    // write() then writes a reserved name's file, on any thread, several at once.
    void reserve(const std::string &name);
    // `failure`, when given, gets the errno of a failure.
    bool write(const std::string &name, const std::string &bytes, std::string &error, int *failure = nullptr) const;
    // With the directory locked against other commits: removes the hidden folders of
    // exports that have ended, then gives every staged file its own name, replacing a file
    // of that name, and removes the files whose names `owned` claims that were not staged.
    // Either all of that is done or, false, nothing: what could not be put back is named
    // by unrestored().
    bool commit(bool (*owned)(const std::string &name), std::string &error);
    // The names whose earlier state a failed commit could not bring back.
    const std::vector<std::string> &unrestored() const { return unrestored_; }
    // Removes the staged files and the hidden folder, and the directory when open() made
    // it and nothing was committed.
    void discard();
    ~StagedDirectory() { discard(); }

private:
    struct Staged {
        std::string name;
        bool existed = false;   // a file of that name was there
        bool kept = false;      // ... and is kept in the hidden folder (a link or moved there)
        bool moved = false;     // ... moved there: not under its own name meanwhile
        bool placed = false;    // the staged file has its own name
    };
    bool commit_locked(int dir_fd, bool (*owned)(const std::string &name), std::string &error);
    bool set_aside(Staged &s, std::string &error);
    void put_back(const std::vector<Staged> &entries);
    std::string final_path(const std::string &name) const { return path_ + "/" + name; }
    std::string staged_path(const std::string &name) const { return stage_dir_ + "/" + name; }
    std::string kept_path(const std::string &name) const;

    std::string path_, stage_dir_;
    int stage_fd_ = -1;      // holds the hidden folder's lock
    std::vector<Staged> staged_;
    std::vector<Staged> stale_;   // the export's own names that it does not write now
    std::vector<std::string> unrestored_;
    bool made_ = false;
    bool committed_ = false;
};

// SIGINT, SIGTERM and SIGHUP are noted instead of ending the program, so that the export
// can clean up; true once one came. SIGXFSZ is ignored: a file size limit is then an error
// of the write, which the export reports.
void export_catch_interrupts();
bool export_interrupted();
// Ends the program by the signal that was noted, as it would have without the handler.
[[noreturn]] void export_die_of_interrupt();

#endif
