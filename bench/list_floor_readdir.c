/* The floor for wavetab's portable listing (what macOS and the BSDs run):
 * the plain readdir loop that anyone would write, counting the entries the
 * wave rule takes (see list_floor_getdents.c), and telling a failed read
 * from the end of the folder as a listing must. Built static, as wavetab is.
 * Run in the folder to list. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

int main(void) {
    DIR* d = opendir(".");
    if (!d) return 1;
    long count = 0;
    struct dirent* e;
    /* errno tells the end of the folder from a failed read. */
    while ((errno = 0, e = readdir(d)) != NULL) {
        const char* name = e->d_name;
        size_t len = strlen(name);
        if (len < 2 || name[0] == '.' || name[len - 2] != '.' ||
            (name[len - 1] != 'h' && name[len - 1] != 'H'))
            continue;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(d), name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        } else if (e->d_type != DT_REG) {
            continue;
        }
        count++;
    }
    if (errno != 0) return 1;
    closedir(d);
    printf("%ld\n", count);
    return 0;
}
