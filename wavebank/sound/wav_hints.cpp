#include "sound/wav_hints.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "sound/audio.h"
#include "system/system.h"

namespace {

unsigned long long le32(const unsigned char* p) {
    return p[0] | static_cast<unsigned long long>(p[1]) << 8 | static_cast<unsigned long long>(p[2]) << 16 |
           static_cast<unsigned long long>(p[3]) << 24;
}

unsigned le16(const unsigned char* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

// A chunk the walk found: where its data starts and its declared size.
struct Chunk {
    long long at = -1;  // -1: none
    unsigned long long size = 0;
};

struct Chunks {
    Chunk srge, uhwt, cue, smpl;
};

bool read_exact(int fd, void* into, size_t n, long long at) {
    return input_read_at(fd, into, n, at) == static_cast<long long>(n);
}

// The chunks of the RIFF WAVE file that matter here, the first of each id;
// false when the file is no RIFF WAVE. A chunk that claims more than the
// file holds ends the walk where it is, since nothing after it can be
// placed; the samples' reader judges the file's own damage.
bool walk(int fd, unsigned long long file_size, Chunks* c) {
    unsigned char b[12];
    if (!read_exact(fd, b, sizeof b, 0) || memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0)
        return false;
    unsigned long long at = 12;
    for (int n = 0; n < riff_chunks_max && at + 8 <= file_size; ++n) {
        if (!read_exact(fd, b, 8, static_cast<long long>(at))) break;
        Chunk found{static_cast<long long>(at + 8), le32(b + 4)};
        Chunk* slot = memcmp(b, "srge", 4) == 0 ? &c->srge
                      : memcmp(b, "uhWT", 4) == 0 ? &c->uhwt
                      : memcmp(b, "cue ", 4) == 0 ? &c->cue
                      : memcmp(b, "smpl", 4) == 0 ? &c->smpl
                                                   : nullptr;
        if (slot && slot->at < 0) *slot = found;
        at += 8 + found.size + (found.size & 1);
    }
    return true;
}

// Why a chunk cannot be read as far as `need` bytes; "" when it can.
std::string short_chunk(const char* id, const Chunk& c, unsigned long long need, unsigned long long file_size) {
    const std::string named = std::string("its '") + id + "' chunk";
    if (c.size < need)
        return named + " holds " + std::to_string(c.size) + " bytes, less than the " + std::to_string(need) +
               " it must";
    if (static_cast<unsigned long long>(c.at) + c.size > file_size)
        return named + " claims " + std::to_string(c.size) + " bytes, past the end of the file";
    return "";
}

// `size` as h's frame size, or a fault, `said` before the size, where
// it is no cycle's. True: the hint is decided.
bool take_size(unsigned long long size, const char* said, FrameHint* h) {
    if (size < 2 || size > static_cast<unsigned long long>(cycle_frames_max))
        h->fault = said + std::to_string(size) + ", not one from 2 to " + std::to_string(cycle_frames_max);
    else
        h->frame_size = static_cast<long long>(size);
    return true;
}

bool srge_hint(int fd, const Chunk& c, unsigned long long file_size, FrameHint* h) {
    h->from = "its 'srge' chunk";
    h->fault = short_chunk("srge", c, 8, file_size);
    unsigned char b[8];
    if (h->fault.empty() && !read_exact(fd, b, sizeof b, c.at)) h->fault = "its 'srge' chunk cannot be read";
    if (!h->fault.empty()) return true;
    return take_size(le32(b + 4), "its 'srge' chunk gives a frame size of ", h);
}

// u-he's chunk, as its files show it (no layout is published): u32 0,
// u32 waves, u32 values a wave, then a text. Read from a layout seen, not
// stated, so the two numbers must agree with the data: a file they do not
// fit is refused rather than cut where a misreading would put it.
bool uhwt_hint(int fd, const Chunk& c, unsigned long long file_size, long long frames, FrameHint* h) {
    h->from = "its 'uhWT' chunk";
    h->fault = short_chunk("uhWT", c, 12, file_size);
    unsigned char b[12];
    if (h->fault.empty() && !read_exact(fd, b, sizeof b, c.at)) h->fault = "its 'uhWT' chunk cannot be read";
    if (!h->fault.empty()) return true;
    const unsigned long long waves = le32(b + 4), size = le32(b + 8);
    if (waves * size != static_cast<unsigned long long>(frames)) {
        h->fault = "its 'uhWT' chunk gives " + std::to_string(waves) + (waves == 1 ? " wave" : " waves") + " of " +
                   std::to_string(size) + " values, not the " + std::to_string(frames) + " frames of its data";
        return true;
    }
    return take_size(size, "its 'uhWT' chunk gives a frame size of ", h);
}

// The sample offsets of the chunk's cue points, sorted; false with
// h->fault set when the chunk cannot be read as it declares.
bool cue_points(int fd, const Chunk& c, unsigned long long file_size, std::vector<unsigned long long>* points,
                FrameHint* h) {
    h->fault = short_chunk("cue ", c, 4, file_size);
    unsigned char b[4];
    if (h->fault.empty() && !read_exact(fd, b, 4, c.at)) h->fault = "its 'cue ' chunk cannot be read";
    if (!h->fault.empty()) return false;
    const unsigned long long count = le32(b);
    if (count > static_cast<unsigned long long>(cue_points_max) || 4 + 24 * count > c.size) {
        h->fault = "its 'cue ' chunk declares " + std::to_string(count) + (count == 1 ? " point" : " points") +
                   " in " + std::to_string(c.size) + " bytes";
        return false;
    }
    std::vector<unsigned char> block(24 * 256);
    for (unsigned long long done = 0; done < count;) {
        const unsigned long long n = std::min<unsigned long long>(count - done, 256);
        if (!read_exact(fd, block.data(), static_cast<size_t>(24 * n), c.at + 4 + static_cast<long long>(24 * done))) {
            h->fault = "its 'cue ' chunk cannot be read";
            return false;
        }
        // Each point's sample offset, the frame it marks in the data.
        for (unsigned long long i = 0; i < n; ++i) points->push_back(le32(block.data() + 24 * i + 20));
        done += n;
    }
    std::sort(points->begin(), points->end());
    return true;
}

std::string points_shown(const std::vector<unsigned long long>& points) {
    std::string text;
    for (size_t i = 0; i < points.size() && i < 6; ++i) text += (i ? ", " : "") + std::to_string(points[i]);
    return points.size() > 6 ? text + ", ..." : text;
}

// The points, with the data's start and end, must cut it into frames of
// one size. Points only at the ends mark no frame, and say nothing.
bool cue_hint(int fd, const Chunk& c, unsigned long long file_size, long long frames, FrameHint* h) {
    h->from = "its 'cue ' points";
    std::vector<unsigned long long> points;
    if (!cue_points(fd, c, file_size, &points, h)) return true;
    const unsigned long long end = static_cast<unsigned long long>(frames);
    if (!points.empty() && points.back() > end) {
        h->fault = "its 'cue ' point at frame " + std::to_string(points.back()) + " lies past its " +
                   std::to_string(frames) + " frames";
        return true;
    }
    std::vector<unsigned long long> cuts = {0};
    for (unsigned long long p : points)
        if (p != 0 && p != end) cuts.push_back(p);
    cuts.push_back(end);
    if (cuts.size() == 2) return false;
    const unsigned long long size = cuts[1] - cuts[0];
    for (size_t i = 1; i + 1 < cuts.size(); ++i) {
        if (cuts[i + 1] - cuts[i] == size) continue;
        h->fault = "its 'cue ' points (at frames " + points_shown(points) + ") are unevenly spaced";
        return true;
    }
    return take_size(size, "its 'cue ' points mark frames of ", h);
}

// A loop that is one frame of the data: its length divides the data and
// its start is a multiple of it. Any other loop is a sampler's, no frame.
bool smpl_hint(int fd, const Chunk& c, unsigned long long file_size, long long frames, FrameHint* h) {
    // The fixed part, 36 bytes, then the loops, 24 bytes each.
    unsigned char b[36 + 24];
    if (!short_chunk("smpl", c, 36, file_size).empty() || !read_exact(fd, b, 36, c.at) || le32(b + 28) == 0)
        return false;
    h->from = "its 'smpl' loop";
    h->fault = short_chunk("smpl", c, 36 + 24, file_size);
    if (h->fault.empty() && !read_exact(fd, b + 36, 24, c.at + 36)) h->fault = "its 'smpl' chunk cannot be read";
    if (!h->fault.empty()) return true;
    const long long start = static_cast<long long>(le32(b + 36 + 8)), last = static_cast<long long>(le32(b + 36 + 12));
    for (long long length : {last - start + 1, last - start}) {
        if (length < 2 || length >= frames || length > cycle_frames_max) continue;
        if (frames % length == 0 && start % length == 0) {
            h->frame_size = length;
            return true;
        }
    }
    h->from.clear();
    return false;
}

// WaveEdit's bank, byte for byte the form its editor writes.
bool waveedit_hint(int fd, unsigned long long file_size, FrameHint* h) {
    constexpr unsigned long long samples = 64 * 256;
    unsigned char b[44];
    if (file_size != 44 + 2 * samples || !read_exact(fd, b, sizeof b, 0)) return false;
    const bool form = memcmp(b + 12, "fmt ", 4) == 0 && le32(b + 16) == 16 && le16(b + 20) == 1 &&
                      le16(b + 22) == 1 && le32(b + 24) == 44100 && le32(b + 28) == 88200 && le16(b + 32) == 2 &&
                      le16(b + 34) == 16 && memcmp(b + 36, "data", 4) == 0 && le32(b + 40) == 2 * samples &&
                      le32(b + 4) == file_size - 8;
    if (!form) return false;
    h->frame_size = 256;
    h->from = "its form, WaveEdit's bank of 64 frames";
    return true;
}

}  // namespace

FrameHint wav_frame_hint(int fd, long long frames) {
    FrameHint h;
    unsigned long long file_size = 0;
    int error = 0;
    Chunks c;
    if (frames < 1 || !input_size(fd, &file_size, &error) || !walk(fd, file_size, &c)) return h;
    if (c.srge.at >= 0 && srge_hint(fd, c.srge, file_size, &h)) return h;
    if (c.uhwt.at >= 0 && uhwt_hint(fd, c.uhwt, file_size, frames, &h)) return h;
    if (c.cue.at >= 0 && cue_hint(fd, c.cue, file_size, frames, &h)) return h;
    h = FrameHint();
    if (c.smpl.at >= 0 && smpl_hint(fd, c.smpl, file_size, frames, &h)) return h;
    h = FrameHint();
    waveedit_hint(fd, file_size, &h);
    return h;
}
