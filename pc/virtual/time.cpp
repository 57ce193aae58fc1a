// One time source for the clock, the tick count and every device's timing.
#include <chrono>

#include "pc/virtual/internal.h"

namespace vpcx {

int64_t virtual_us = 0;

namespace {

std::chrono::steady_clock::time_point real_start;

}  // namespace

void time_boot()
{
    virtual_us = 0;
    real_start = std::chrono::steady_clock::now();
}

int64_t real_now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - real_start).count();
}

double time_of_day_seconds()
{
    return machine.start_time_of_day + (double)now_us() / 1e6;
}

}  // namespace vpcx

void vpc_set_time_of_day(double seconds)
{
    vpcx::machine.start_time_of_day = seconds - (double)vpcx::now_us() / 1e6;
}
