/*
 * Reads and writes the .wt wavetable format. wt_header checks a header's frame size, count, flags
 * and data length against the file's size. wt_audio_header reads the file's front at offset 0 and
 * reports it the way the audio reader reports a header. wt_cycles then reads the frames a block at
 * a time, turns each value into a double, checks that every value is finite and splits them into
 * cycles. wt_cycles assumes a header that wt_header has already accepted, since its reads take the
 * declared frames to fit in the file. wt_bytes goes the other way and builds a whole file in a
 * string.
 */
#include "sound/wt_file.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform.h"
#include "system/system.h"

namespace {

unsigned le16(const unsigned char* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

// Byte 3 is shifted as unsigned long long, so a top bit set in it gives no signed int overflow;
// for example, bytes 00 10 00 00 read as 4096.
unsigned long long le32(const unsigned char* p) {
    return p[0] | static_cast<unsigned long long>(p[1]) << 8 | static_cast<unsigned long long>(p[2]) << 16 |
           static_cast<unsigned long long>(p[3]) << 24;
}

void put_le16(unsigned v, std::string* out) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>((v >> 8) & 0xff));
}

void put_le32(unsigned long long v, std::string* out) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// n & (n - 1) clears the lowest set bit, so it is zero only when a single bit is set: 4096 & 4095
// is 0, while 12 & 11 is 8.
bool power_of_two(long long n) { return n > 0 && (n & (n - 1)) == 0; }

// Why the format does not take this frame size and count; "" when it does.
std::string shape_fault(long long frame_size, long long frames) {
    if (frame_size < 2 || frame_size > wt_frame_size_max || !power_of_two(frame_size))
        return "a frame size of " + std::to_string(frame_size) + "; the format takes a power of two from 2 to " +
               std::to_string(wt_frame_size_max);
    if (frames < 1 || frames > wt_frames_max)
        return std::to_string(frames) + " frames; the format takes 1 to " + std::to_string(wt_frames_max);
    return "";
}

// Samples are read a block at a time, so that what is held beside the
// cycles stays small whatever the file.
constexpr size_t block_bytes = 65536;

}  // namespace

bool wt_magic(const unsigned char* bytes, size_t n) { return n >= 4 && memcmp(bytes, "vawt", 4) == 0; }

bool wt_header(const unsigned char* bytes, size_t n, unsigned long long file_size, WtHeader* h,
               std::string* reason) {
    // n is what was read and file_size is what the file holds; either one being under 12 refuses
    // the file, and the message gives the smaller of the two.
    if (n < wt_header_len || file_size < wt_header_len) {
        *reason = "cut short: " + std::to_string(file_size < n ? file_size : n) + " bytes, less than the " +
                  std::to_string(wt_header_len) + " of a .wt header";
        return false;
    }
    h->frame_size = static_cast<long long>(le32(bytes + 4));
    // A u16 count can reach 65535; shape_fault then refuses anything above wt_frames_max.
    h->frames = le16(bytes + 8);
    h->flags = le16(bytes + 10);
    std::string fault = shape_fault(h->frame_size, h->frames);
    if (!fault.empty()) {
        *reason = "its .wt header gives " + fault;
        return false;
    }
    const unsigned defined = wt_sample | wt_looped | wt_int16 | wt_full16 | wt_metadata;
    // Any bit outside the five defined flags refuses the file; for example, flags 0x24 report
    // 0x0020.
    if (h->flags & ~defined) {
        char hex[16];
        snprintf(hex, sizeof hex, "0x%04x", h->flags & ~defined);
        *reason = std::string("its .wt header sets flags ") + hex + ", which the format does not define";
        return false;
    }
    // shape_fault has already capped the sizes at 4096 by 512, so this product stays under 2^23
    // and cannot overflow. For example, 2048 by 256 int16 frames need 1,048,576 bytes.
    const unsigned long long data = static_cast<unsigned long long>(h->frame_size * h->frames) *
                                    ((h->flags & wt_int16) ? 2 : 4);
    // file_size is at least wt_header_len here, so the subtraction cannot wrap.
    const unsigned long long held = file_size - wt_header_len;
    if (held < data) {
        *reason = "cut short: it holds " + std::to_string(held) + " of the " + std::to_string(data) +
                  " bytes of frames its .wt header declares";
        return false;
    }
    // Bytes past the frames are a metadata block where the flags say so;
    // elsewhere the header undercounts what the file holds.
    if (held > data && !(h->flags & wt_metadata)) {
        *reason = std::to_string(held - data) + " bytes follow the " + std::to_string(h->frames) +
                  " frames its .wt header declares, which sets no metadata flag";
        return false;
    }
    return true;
}

bool wt_audio_header(int fd, WtHeader* w, AudioHeader* h, std::string* reason) {
    unsigned long long size = 0;
    int error = 0;
    unsigned char head[wt_header_len];
    // A short read is passed on as it is; wt_header then refuses it as cut short. A failed read
    // takes errno, and a failed size query takes input_size's own error.
    long long got = input_read_at(fd, head, sizeof head, 0);
    if (got < 0 || !input_size(fd, &size, &error)) {
        *reason = error_text(got < 0 ? errno : error);
        return false;
    }
    if (!wt_header(head, static_cast<size_t>(got), size, w, reason)) return false;
    h->channels = 1;
    h->frames = w->frame_size * w->frames;
    h->hinted_frame_size = w->frame_size;
    h->hint_from = "its .wt header";
    // A sample is one sound cut into lengths of the frame size, no cycles.
    if (w->flags & wt_sample)
        h->hint_fault = "its .wt header marks it a sample, not a wavetable of cycles";
    return true;
}

bool wt_cycles(int fd, const WtHeader& w, long long cycle, Audio* out, std::string* reason) {
    const bool is_float = !(w.flags & wt_int16);
    const size_t bytes = is_float ? 4 : 2;
    // int16 of the full range peaks at 32768, and the other int16 form peaks at 2^14, so both
    // reach about 1.0; floats are taken as stored.
    const double unit = is_float ? 1 : (w.flags & wt_full16) ? 1.0 / 32768 : 1.0 / 16384;
    out->scale = is_float ? 32767.0 : 32768.0;
    out->within_one = !is_float && (w.flags & wt_full16);
    const long long total = w.frame_size * w.frames;
    std::vector<unsigned char> block(block_bytes);
    std::vector<double> values;
    std::vector<std::vector<double>>& cycles = out->cycles;
    cycles.clear();
    for (long long done = 0; done < total;) {
        // The count is in values, not bytes: 16384 floats or 32768 int16 fit in one block, and the
        // last block takes only what remains.
        const size_t want = static_cast<size_t>(std::min<long long>(total - done, block_bytes / bytes));
        const long long at = static_cast<long long>(wt_header_len) + done * static_cast<long long>(bytes);
        // The header's sizes were checked against the file's: a short read
        // is a file changed under the run.
        long long got = input_read_at(fd, block.data(), want * bytes, at);
        if (got != static_cast<long long>(want * bytes)) {
            *reason = got < 0 ? std::string(error_text(errno)) : "cut short while it was read";
            cycles.clear();
            return false;
        }
        values.resize(want);
        for (size_t i = 0; i < want; ++i) {
            const unsigned char* p = block.data() + i * bytes;
            if (is_float) {
                // The bits are assembled from little-endian bytes before memcpy, so the float
                // comes out the same whatever the host's byte order.
                uint32_t bits = static_cast<uint32_t>(le32(p));
                float f;
                memcpy(&f, &bits, 4);
                values[i] = f;
            } else {
                values[i] = static_cast<int16_t>(le16(p)) * unit;
            }
        }
        // Each block is checked before its values join the cycles; on failure the cycles are
        // cleared, so out never holds a partial table.
        if (!finite_values(values.data(), static_cast<long long>(want), done, reason)) {
            cycles.clear();
            return false;
        }
        for (size_t i = 0; i < want; ++i) {
            // Cycles start at multiples of `cycle` counted over the whole data, not within the
            // block, so a cycle can span two blocks. The first value always opens a cycle, so
            // back() exists. When total is not a multiple of `cycle`, the last cycle is shorter.
            if ((done + static_cast<long long>(i)) % cycle == 0) {
                cycles.emplace_back();
                cycles.back().reserve(static_cast<size_t>(cycle));
            }
            cycles.back().push_back(values[i]);
        }
        done += static_cast<long long>(want);
    }
    return true;
}

bool wt_bytes(const short* values, long long frame_size, long long frames, bool is_float, std::string* out,
              std::string* reason) {
    std::string fault = shape_fault(frame_size, frames);
    if (!fault.empty()) {
        *reason = "a .wt file cannot hold " + fault;
        return false;
    }
    const long long n = frame_size * frames;
    out->clear();
    out->reserve(wt_header_len + static_cast<size_t>(n) * (is_float ? 4 : 2));
    out->append("vawt", 4);
    put_le32(static_cast<unsigned long long>(frame_size), out);
    put_le16(static_cast<unsigned>(frames), out);
    // Float files carry no flags; int16 files mark full range, so reading them back uses 1/32768.
    put_le16(is_float ? 0 : wt_int16 | wt_full16, out);
    for (long long i = 0; i < n; ++i) {
        if (!is_float) {
            // The cast keeps the two's-complement bits: -1 is written as 0xffff, and the int16_t
            // cast in wt_cycles turns it back into -1.
            put_le16(static_cast<unsigned short>(values[i]), out);
            continue;
        }
        // Dividing by 32767 puts 32767 at exactly 1.0, so -32768 lands slightly below -1.0.
        float f = static_cast<float>(values[i] / 32767.0);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        put_le32(bits, out);
    }
    return true;
}
