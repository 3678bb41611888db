/*
 * Makes mono WAV files two ways: wav_bytes drives libsndfile through virtual I/O callbacks that
 * treat a string as a seekable file, so the finished file lies in memory, with an optional 'clm '
 * chunk. wav16_size, wav16_header and wav16_samples lay out 16-bit PCM by hand, little-endian, for
 * callers that write the header and samples themselves. All five callbacks share the Sink's
 * position.
 */
#include "wav_out.h"

#include <errno.h>
#include <string.h>

#include <sndfile.h>

#include "platform.h"

namespace {

// libsndfile writes through these into a string; a WAV header is written
// last, by seeking back to the start.
struct Sink {
    std::string* data;
    sf_count_t at = 0;
};

sf_count_t sink_length(void* user) { return static_cast<sf_count_t>(static_cast<Sink*>(user)->data->size()); }

sf_count_t sink_seek(sf_count_t offset, int whence, void* user) {
    Sink* s = static_cast<Sink*>(user);
    // SEEK_SET counts from 0, SEEK_CUR from the current position, and anything else from the
    // string's end.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : static_cast<sf_count_t>(s->data->size());
    // A position before the start is refused; one past the end is kept, and a later write fills
    // the gap.
    if (base + offset < 0) return -1;
    s->at = base + offset;
    return s->at;
}

sf_count_t sink_read(void* ptr, sf_count_t count, void* user) {
    Sink* s = static_cast<Sink*>(user);
    sf_count_t size = static_cast<sf_count_t>(s->data->size());
    // Reads at most what lies between the position and the end: at 10 in a 12-byte string, a read
    // of 5 gives 2; at or past the end it gives 0.
    sf_count_t n = s->at >= size ? 0 : count < size - s->at ? count : size - s->at;
    if (n > 0) memcpy(ptr, s->data->data() + s->at, static_cast<size_t>(n));
    s->at += n;
    return n;
}

sf_count_t sink_write(const void* ptr, sf_count_t count, void* user) {
    Sink* s = static_cast<Sink*>(user);
    size_t end = static_cast<size_t>(s->at + count);
    // resize zero-fills any gap a seek past the end left; a write inside the string overwrites
    // bytes in place.
    if (end > s->data->size()) s->data->resize(end);
    memcpy(&(*s->data)[static_cast<size_t>(s->at)], ptr, static_cast<size_t>(count));
    s->at += count;
    return count;
}

sf_count_t sink_tell(void* user) { return static_cast<Sink*>(user)->at; }

}  // namespace

bool wav_bytes(const WavText& wav, std::string* out, std::string* reason) {
    out->clear();
    Sink sink = {out, 0};
    SF_VIRTUAL_IO io = {sink_length, sink_seek, sink_read, sink_write, sink_tell};
    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.samplerate = wav.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (wav.is_float ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (!f) {
        *reason = sf_strerror(nullptr);
        return false;
    }
    // A float file needs no PEAK chunk, and the same samples give the same
    // bytes without one.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    bool ok = true;
    // A copy, since the chunk takes a non-const pointer to its data.
    std::string clm = wav.clm;
    if (!clm.empty()) {
        SF_CHUNK_INFO chunk;
        memset(&chunk, 0, sizeof chunk);
        memcpy(chunk.id, "clm ", 4);
        chunk.id_size = 4;
        chunk.datalen = static_cast<unsigned>(clm.size());
        chunk.data = &clm[0];
        ok = sf_set_chunk(f, &chunk) == SF_ERR_NO_ERROR;
    }
    if (ok) {
        sf_count_t n = wav.is_float ? static_cast<sf_count_t>(wav.real.size())
                                    : static_cast<sf_count_t>(wav.pcm.size());
        sf_count_t written = wav.is_float ? sf_write_float(f, wav.real.data(), n)
                                          : sf_write_short(f, wav.pcm.data(), n);
        ok = written == n;
    }
    if (!ok) *reason = sf_strerror(f);
    // The file is closed even after a failure; a close failure replaces the reason only when
    // nothing failed before.
    if (sf_close(f) != 0 && ok) {
        *reason = "libsndfile could not finish the file";
        ok = false;
    }
    return ok;
}

namespace {

// Least significant byte first; bits above the 32nd are dropped.
void put_u32(char* out, unsigned long long v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put_u16(char* out, unsigned v) {
    out[0] = static_cast<char>(v & 0xff);
    out[1] = static_cast<char>((v >> 8) & 0xff);
}

}  // namespace

bool wav16_size(unsigned long long samples, unsigned long long* bytes) {
    // RIFF's size counts what follows its first 8 bytes, in 32 bits.
    const unsigned long long riff_max = 0xffffffffull;
    // With the 44 bytes wav16_header writes, at most (4294967295 - 36) / 2 = 2147483629 samples
    // pass.
    if (samples > (riff_max - (wav16_header_len - 8)) / 2) return false;
    *bytes = wav16_header_len + 2 * samples;
    return true;
}

void wav16_header(int rate, unsigned long long samples, char* out) {
    unsigned long long data = 2 * samples;
    memcpy(out, "RIFF", 4);
    // RIFF's size leaves out "RIFF" and the size field itself.
    put_u32(out + 4, data + wav16_header_len - 8);
    memcpy(out + 8, "WAVEfmt ", 8);
    put_u32(out + 16, 16);                                 // the 'fmt ' chunk's size
    put_u16(out + 20, 1);                                  // PCM
    put_u16(out + 22, 1);                                  // one channel
    put_u32(out + 24, static_cast<unsigned>(rate));
    // At 48000 samples a second, 96000 bytes.
    put_u32(out + 28, static_cast<unsigned long long>(rate) * 2);  // bytes a second
    put_u16(out + 32, 2);                                  // bytes a frame
    put_u16(out + 34, 16);                                 // bits a sample
    memcpy(out + 36, "data", 4);
    put_u32(out + 40, data);
}

void wav16_samples(const short* samples, size_t n, char* out) {
    // The cast keeps two's-complement bits, so -1 is written as ff ff on any host.
    for (size_t i = 0; i < n; ++i) put_u16(out + 2 * i, static_cast<unsigned short>(samples[i]));
}
