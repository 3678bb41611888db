// wavetab's listing alone: the platform layer's folder_list, linked from
// the build's wavetab_core as wavetab links it, counting the wave files it
// delivers; the job of list_floor_getdents.c and list_floor_readdir.c.
// Run in the folder to list.
#include <stdio.h>

#include "platform.h"

namespace {

bool count_one(void* context, const char*, size_t) {
    ++*static_cast<long*>(context);
    return true;
}

}  // namespace

int main() {
    Folder dir;
    int error = 0;
    long count = 0;
    if (!folder_open(".", &dir, &error)) return 1;
    if (folder_list(dir, count_one, &count, &error) != list_done) return 1;
    printf("%ld\n", count);
    return 0;
}
