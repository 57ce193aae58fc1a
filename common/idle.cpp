#include "common/idle.h"

namespace {

const int16_t IDLE_SLOT_COUNT = 4;

struct IdleRegistry {
    IdleCallback slots[IDLE_SLOT_COUNT];
    int16_t next;
};

IdleRegistry idle;

}  // namespace

int16_t idle_register(IdleCallback callback)
{
    for (int16_t i = 0; i < IDLE_SLOT_COUNT; ++i) {
        if (idle.slots[i] == nullptr) {
            idle.slots[i] = callback;
            return 0;
        }
    }
    return 1;
}

int16_t idle_unregister(IdleCallback callback)
{
    // A null callback matches the first empty slot, which is then "emptied" again.
    for (int16_t i = 0; i < IDLE_SLOT_COUNT; ++i) {
        if (idle.slots[i] == callback) {
            idle.slots[i] = nullptr;
            return 0;
        }
    }
    return 1;
}

int16_t idle_run()
{
    // One slot per call, empty or not, so each function runs once in every four calls.
    IdleCallback callback = idle.slots[idle.next];
    if (callback != nullptr) {
        callback();
    }
    idle.next = (int16_t)((idle.next + 1) % IDLE_SLOT_COUNT);
    return 0;
}
