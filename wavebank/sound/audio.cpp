#include "sound/audio.h"

#include <math.h>

bool finite_values(const double* values, long long n, long long frame, std::string* reason) {
    // Times 0, a NaN or an infinity gives NaN, and every finite value 0:
    // one sum tells whether any value in the run has no sample value.
    double flag = 0;
    for (long long i = 0; i < n; ++i) flag += values[i] * 0;
    if (flag != 0 || isnan(flag)) {
        long long i = 0;
        while (isfinite(values[i])) ++i;
        *reason = "frame " + std::to_string(frame + i) + " holds " + (isnan(values[i]) ? "NaN" : "an infinite value") +
                  ", which no sample value stands for";
        return false;
    }
    return true;
}
