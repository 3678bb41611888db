#include "output/wav_out.h"

#include <stdint.h>
#include <string.h>

namespace {

void put_u32(char* out, unsigned long long v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put_u16(char* out, unsigned v) {
    out[0] = static_cast<char>(v & 0xff);
    out[1] = static_cast<char>((v >> 8) & 0xff);
}

void add_u32(std::string* out, unsigned long long v) {
    char b[4];
    put_u32(b, v);
    out->append(b, 4);
}

void add_u16(std::string* out, unsigned v) {
    char b[2];
    put_u16(b, v);
    out->append(b, 2);
}

}  // namespace

bool wav_bytes(const WavText& wav, std::string* out, std::string* reason) {
    out->clear();
    const unsigned long long samples = wav.is_float ? wav.real.size() : wav.pcm.size();
    const unsigned bytes_a_sample = wav.is_float ? 4 : 2;
    // The 'clm ' text padded with NULs to a multiple of four bytes, as
    // libsndfile once wrote it and readers of it expect.
    std::string clm = wav.clm;
    if (!clm.empty()) clm.resize((clm.size() + 3) / 4 * 4, '\0');
    // A float file says what it holds in an 18-byte 'fmt ' (cbSize 0) and
    // how many samples in a 'fact' chunk: readers that go by the letter of
    // the format (sox, Windows) warn at a 16-byte one.
    const unsigned long long fmt_len = wav.is_float ? 18 : 16;
    const unsigned long long head = 12 + 8 + fmt_len + (wav.is_float ? 12 : 0) + (clm.empty() ? 0 : 8 + clm.size()) + 8;
    const unsigned long long data = samples * bytes_a_sample;
    if (data > 0xffffffffull - (head - 8)) {
        *reason = "more than a WAV file can hold (4 GiB)";
        return false;
    }
    out->reserve(static_cast<size_t>(head + data));
    out->append("RIFF", 4);
    add_u32(out, head - 8 + data);
    out->append("WAVEfmt ", 8);
    add_u32(out, fmt_len);
    add_u16(out, wav.is_float ? 3 : 1);  // IEEE float, or PCM
    add_u16(out, 1);                     // one channel
    add_u32(out, static_cast<unsigned>(wav.rate));
    add_u32(out, static_cast<unsigned long long>(wav.rate) * bytes_a_sample);  // bytes a second
    add_u16(out, bytes_a_sample);                                              // bytes a frame
    add_u16(out, 8 * bytes_a_sample);                                          // bits a sample
    if (wav.is_float) {
        add_u16(out, 0);  // cbSize: no extension follows
        out->append("fact", 4);
        add_u32(out, 4);
        add_u32(out, samples);
    }
    if (!clm.empty()) {
        out->append("clm ", 4);
        add_u32(out, clm.size());
        *out += clm;
    }
    out->append("data", 4);
    add_u32(out, data);
    size_t at = out->size();
    out->resize(static_cast<size_t>(head + data));
    char* p = &(*out)[at];
    if (wav.is_float) {
        for (float f : wav.real) {
            uint32_t bits;
            memcpy(&bits, &f, 4);
            put_u32(p, bits);
            p += 4;
        }
    } else {
        wav16_samples(wav.pcm.data(), wav.pcm.size(), p);
    }
    return true;
}

bool wav16_size(unsigned long long samples, unsigned long long* bytes) {
    // RIFF's size counts what follows its first 8 bytes, in 32 bits.
    const unsigned long long riff_max = 0xffffffffull;
    if (samples > (riff_max - (wav16_header_len - 8)) / 2) return false;
    *bytes = wav16_header_len + 2 * samples;
    return true;
}

void wav16_header(int rate, unsigned long long samples, char* out) {
    unsigned long long data = 2 * samples;
    memcpy(out, "RIFF", 4);
    put_u32(out + 4, data + wav16_header_len - 8);
    memcpy(out + 8, "WAVEfmt ", 8);
    put_u32(out + 16, 16);                                 // the 'fmt ' chunk's size
    put_u16(out + 20, 1);                                  // PCM
    put_u16(out + 22, 1);                                  // one channel
    put_u32(out + 24, static_cast<unsigned>(rate));
    put_u32(out + 28, static_cast<unsigned long long>(rate) * 2);  // bytes a second
    put_u16(out + 32, 2);                                  // bytes a frame
    put_u16(out + 34, 16);                                 // bits a sample
    memcpy(out + 36, "data", 4);
    put_u32(out + 40, data);
}

void wav16_samples(const short* samples, size_t n, char* out) {
    for (size_t i = 0; i < n; ++i) put_u16(out + 2 * i, static_cast<unsigned short>(samples[i]));
}

bool Wav16Stream::start(int rate, unsigned long long samples) {
    char header[wav16_header_len];
    wav16_header(rate, samples, header);
    return append_(header, sizeof header);
}

bool Wav16Stream::add(const short* samples, size_t n) {
    if (bytes_.size() < 2 * n) bytes_.resize(2 * n);
    wav16_samples(samples, n, bytes_.data());
    return append_(bytes_.data(), 2 * n);
}
