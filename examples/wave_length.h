// Every bundled waveform is one cycle of this many samples.
#ifndef WAVE_LENGTH_H
#define WAVE_LENGTH_H
constexpr int wave_length = 64;
#endif
