// The floor for wavebank import's benchmark: only lists a folder and opens
// and decodes every audio file in it with libsndfile, as import must, and
// does nothing with the samples but add them up.
//   decode_floor <folder>
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sndfile.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_floor <folder>\n");
        return 2;
    }
    DIR* d = opendir(argv[1]);
    if (!d) {
        perror(argv[1]);
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(std::string(argv[1]) + "/" + e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    double sum = 0;
    long long frames = 0;
    std::vector<double> buffer;
    for (const std::string& name : names) {
        SF_INFO info;
        memset(&info, 0, sizeof info);
        SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
        if (!f) {
            fprintf(stderr, "%s: %s\n", name.c_str(), sf_strerror(nullptr));
            return 1;
        }
        buffer.resize(static_cast<size_t>(info.frames * info.channels));
        sf_count_t got = sf_readf_double(f, buffer.data(), info.frames);
        for (sf_count_t i = 0; i < got * info.channels; ++i) sum += buffer[static_cast<size_t>(i)];
        frames += got;
        sf_close(f);
    }
    printf("%zu files, %lld frames, sum %g\n", names.size(), frames, sum);
    return 0;
}
