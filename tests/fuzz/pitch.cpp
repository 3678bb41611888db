// The pitch detector and extraction as import runs them on a recording's
// samples: any samples, any point, any count of frames. Whatever comes in,
// a period found lies within the range asked, every value out is finite,
// the frames are of one length, and a refusal says why; memory and time
// follow the longest period, not the samples' count.
//
// The first input byte chooses the point, the second the count of frames
// and the rate; the rest are 16-bit little-endian samples.
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "finding.h"
#include "import/recording.h"
#include "sound/pitch.h"

namespace {

[[noreturn]] void die(const std::string& what) { fuzz_finding("pitch", what); }

void check_period(bool found, const Period& p, const PeriodRange& range, const std::string& reason,
                  const char* who) {
    if (!found) {
        if (reason.empty()) die(std::string(who) + ": a refusal without a reason");
        return;
    }
    if (!(p.samples >= range.shortest && p.samples <= range.longest))
        die(std::string(who) + ": a period of " + std::to_string(p.samples) + " outside " +
            std::to_string(range.shortest) + " to " + std::to_string(range.longest));
    if (!(p.repeat >= clear_repeat && p.repeat <= 1))
        die(std::string(who) + ": a period taken with a repeat of " + std::to_string(p.repeat));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned where = data[0], how = data[1];
    data += 2;
    size -= 2;
    std::vector<double> x(size / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8) / 32768.0;
    if (x.empty()) return 0;
    // Rates that keep a note's longest period within the input's reach.
    const int rate = (how & 3) == 0 ? 1000 : (how & 3) == 1 ? 4000 : (how & 3) == 2 ? 8000 : 44100;
    const PeriodRange range = note_periods(rate);
    const double at = static_cast<double>(x.size()) * where / 255.0;

    Period p;
    std::string reason;
    check_period(find_repeat(x.data(), x.size(), range, &p, &reason), p, range, reason, "find_repeat");
    reason.clear();
    check_period(find_period(x.data(), x.size(), at, range, &p, &reason), p, range, reason, "find_period");

    Extraction e;
    if (how & 4) e.at_seconds = at / rate;
    else e.frames = 1 + (how >> 3);
    std::vector<std::vector<double>> cycles;
    reason.clear();
    if (!extract_cycles(x, rate, e, &cycles, &reason)) {
        if (reason.empty()) die("extract_cycles: a refusal without a reason");
        return 0;
    }
    const size_t want = e.at_seconds >= 0 ? 1 : static_cast<size_t>(e.frames);
    if (cycles.size() != want) die("extract_cycles: " + std::to_string(cycles.size()) + " cycles of " + std::to_string(want));
    for (const std::vector<double>& c : cycles) {
        if (c.size() != cycles[0].size() || c.size() < 2) die("extract_cycles: cycles of different lengths");
        for (double v : c)
            if (!isfinite(v)) die("extract_cycles: a value that is not finite");
    }
    return 0;
}
