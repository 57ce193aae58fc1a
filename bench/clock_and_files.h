// What the benchmarks that watch a process share: a steady clock and a whole file at once
// (for /proc's figures and the logs they compare).
#ifndef BENCH_CLOCK_AND_FILES_H
#define BENCH_CLOCK_AND_FILES_H

#include <time.h>

#include <fstream>
#include <iterator>
#include <string>

inline double now_s()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
