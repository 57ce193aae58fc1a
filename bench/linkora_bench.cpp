// The whole LINKORA report on the default machine: host time on virtual time (several runs),
// and with the argument "real" one run on real time as a user sees it.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "pc/virtual/vpc.h"
#include "porttest/report.h"

namespace {

struct Figures {
    double host_ms;
    double virtual_s;
    uint64_t machine_calls;
    size_t report_bytes;
};

Figures run_once(bool real_time)
{
    VpcMachine machine;
    std::string error;
    if (!vpc_parse_machine(VPC_DEFAULT_DEVICES, machine, error)) {
        fprintf(stderr, "linkora_bench: default machine: %s\n", error.c_str());
        return Figures{0, 0, 0, 0};
    }
    machine.real_time = real_time;
    vpc_boot(machine);
    auto start = std::chrono::steady_clock::now();
    VpcRunResult run = vpc_run_main(linkora_main, "LINKORA", {});
    auto end = std::chrono::steady_clock::now();
    Figures f;
    f.host_ms = std::chrono::duration<double, std::milli>(end - start).count();
    f.virtual_s = (double)vpc_now_us() / 1e6;
    f.machine_calls = vpc_stats().machine_calls;
    f.report_bytes = run.out.size();
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = 5;
    double total = 0, best = 1e300;
    Figures f{};
    for (int i = 0; i < runs; ++i) {
        f = run_once(false);
        total += f.host_ms;
        if (f.host_ms < best) best = f.host_ms;
    }
    printf("virtual time: %d runs, host ms per report: mean %.1f, best %.1f\n", runs,
           total / runs, best);
    printf("              %.2f s of machine time, %llu machine calls, %zu report bytes\n",
           f.virtual_s, (unsigned long long)f.machine_calls, f.report_bytes);
    if (argc > 1 && strcmp(argv[1], "real") == 0) {
        f = run_once(true);
        printf("real time:    host s for the report: %.2f (%llu machine calls)\n",
               f.host_ms / 1000.0, (unsigned long long)f.machine_calls);
    }
    return 0;
}
