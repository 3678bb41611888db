// A bank as the compiler will see it: the wave files of a folder, listed by
// wavetab's own rules and in its table order, each read as the text that
// waves.cpp includes. wavebank check reports on it, wavebank plot draws it,
// and wavebank import looks at its output folder with it.
#ifndef WAVEBANK_BANK_READER_H
#define WAVEBANK_BANK_READER_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "paths.h"
#include "sound/loudness.h"
#include "platform.h"

// Where a wave file's text stops being a plain list of values, and why.
struct TextFinding {
    int line;  // from 1
    std::string reason;
};

// The most a wave file of a bank can hold: import makes waves of at most
// 65536 values, and a file of one takes at most 9 bytes a value ("-32768,"
// and CR LF); the rest is room for comments. A larger file is a finding,
// never read, so that looking at a folder costs memory by the bank, not by
// whatever lies in it.
constexpr size_t wave_values_max = 65536;
constexpr size_t wave_file_bytes_max = 16 * 1024 * 1024;

enum ReadStatus { read_done, read_failed, read_too_big };

// Reads the whole wave file `name` of the open folder `dir` into buffer, which holds wave_file_bytes_max + 1
// bytes, unless it is larger than that: then *size is its size, or 0 when
// it grew past the most while read. read_failed with *error an errno code.
ReadStatus read_wave_file(Folder dir, const std::string& name, char* buffer, size_t* len, unsigned long long* size,
                          int* error);

// Reads `text` as the body of a wave file, as the compiler's first
// translation phases see it: LF, CR LF and a lone CR end a line; a
// backslash, horizontal whitespace and a line end join two lines, wherever
// they stand; comments end where the compiler ends them. What is left must
// be integers from -32768 to 32767, each followed by a comma, at most
// wave_values_max of them, with whitespace around them. A value is decimal
// with an optional sign directly before its digits, or hexadecimal (0x...).
// Appends the values to *values and returns true; or returns false at the
// first place where the compiler would read something else, refuse the
// text, read a value other than the one the text seems to say (a leading 0
// that makes a number octal, a line splice that carries a // comment on over
// the next line), or where compilers or language modes read the text two
// ways (a trigraph ??/ at a line end, a NUL byte or LF CR after a backslash).
bool parse_wave_text(const char* text, size_t len, std::vector<int>* values, TextFinding* finding);

struct BankWave {
    std::string file;         // its name in the folder
    std::string name;         // its wave name, as wavename.inc lists it
    bool parsed = false;      // its text is a plain list of at least one value
    size_t count = 0;         // how many values it holds, when parsed
    WaveLevels levels = {};   // when parsed
    int table = -1;           // the Bank::tables entry it is a frame of, or -1
    int frame = -1;           // its frame index there
};

// Something that makes the bank unfit for wavetab's table: a wave file whose
// name wavetab refuses, whose text is not a plain list of values, or whose
// length is not the bank's; or a folder without a wave file.
struct BankFinding {
    int wave;  // the table entry it concerns; -1 for the folder as a whole
    int line;  // the line of the wave file; 0 when no one line
    std::string reason;
};

// A wavetable: the frames of one multi-frame input, which import writes as
// waves named <name>_<k>, k the frame's index in decimal from 0, every k of
// one table as many digits long (morph_00 ... morph_15). A bank holds one
// where two or more waves share <name> and that width and one of them is
// frame 0; its frames are then entries first to first + frames - 1, in
// index order, none missing (a finding otherwise). Waves named so without a
// frame 0 (pulse_1, pulse_2) are plain waves.
struct BankTable {
    std::string name;  // <name>, as the wave names spell it
    int first = 0;     // the table entry of frame 0
    int frames = 0;    // its frame count: one more than its highest k
};

struct Bank {
    std::vector<BankWave> waves;        // in table order
    std::vector<BankTable> tables;      // in the table order of their first frames
    size_t length = 0;                  // the length most waves have; 0 when none was read
    std::vector<BankFinding> findings;  // by table order, then line
};

// A wave file as the bank lists it before its text is read: its file name
// and the wave name that gives, which is all find_tables looks at.
BankWave named_wave(const std::string& file);

// The tables that the waves' names make (see BankTable), adding a finding
// for each table that is not whole: a frame missing, a wave standing among
// its frames, its frames out of order, or two tables of one name. A finding
// of a table concerns the entry of its frame 0.
// Sets each frame's table and frame.
void find_tables(std::vector<BankWave>* waves, std::vector<BankTable>* tables, std::vector<BankFinding>* findings);

// "1 wave", "2 tables of 16 frames and 3 waves", "1 table of 8 to 16
// frames": what a bank (or an import) holds, counting a table's frames as
// the table and not as waves.
std::string bank_contents_text(const Bank& bank);

// Called with the values of each wave whose text is a plain list of them,
// while the bank is read: a caller that needs more than the measures keeps
// what it needs of them, rather than the bank keeping them all.
typedef std::function<void(int wave, const std::vector<int>& values)> WaveValuesSeen;

// Lists the wave files of `dir` (a null dir is the current folder) exactly
// as wavetab would and reads each one, handing its values to `seen` when
// given. Returns false, with *reason, when the folder cannot be listed or
// holds more wave files than the table takes: there is no bank to look at.
// Everything else is a finding. Throws std::bad_alloc when memory runs out.
bool read_bank(const char* dir, Bank* bank, std::string* reason, const WaveValuesSeen& seen = nullptr);

// Reads the bank as read_bank does, keeping every wave's values one after
// another in table order, 16 bits as the table holds them: for the verbs
// that play or write a bank whole.
bool read_bank_table(const char* dir, Bank* bank, std::string* reason, std::vector<short>* table);

// For a verb that plays or writes a bank whole: the bank of `dir` and its
// values (read_bank_table). False, with *line the message to say after
// "wavebank: ", when the folder cannot be read or check would refuse it.
bool read_whole_bank(const char* dir, Bank* bank, std::vector<short>* table, std::string* line);

// A level file of the banks that import --levels once made: "~NN<file>",
// NN the level from 01 to 15 and <file> its wave's file. Returns the level,
// with *base that file, or 0. Banks hold no levels now (they are made at
// build time), so read_bank makes each such file a finding: played as a
// wave of its own, or left behind when its wave changed, it would be wrong.
int old_level_file(const std::string& file, std::string* base);

// What to do with a bank that holds such files.
extern const char* const old_levels_advice;

// What a verb that needs a sound bank says of one that check would refuse:
// check's first finding, and how many more there are; "" when there is none.
std::string refusal_line(const char* dir, const Bank& bank);

// Text that shows a name on one terminal line as wavetab shows names (see
// put_shown_name): control characters and bytes that are not UTF-8 as
// \xNN, backslashes doubled, the rest as it is.
std::string shown(const char* s, size_t len);

// A file of the folder as the user named the folder (see put_path_in): the
// file name alone for the current folder given as none. shown_path shows
// it as shown does; path_in gives it as it is, to open or to list.
std::string shown_path(const char* dir, const std::string& file);
std::string path_in(const char* dir, const std::string& file);

// A finding as one line without its line break: "<dir>/<file>:<line>:
// <reason>", "<dir>/<file>: <reason>" or "<dir>: <reason>".
std::string finding_text(const char* dir, const Bank& bank, const BankFinding& finding);

// For the end of wavebank import: whether the wave files now in `dir` all
// hold the same number of values. When they do not (or the folder can no
// longer be read as a bank), returns false and sets *warning to one line,
// without the program's name or a line break, for
// "wavebank: <dir>: warning: <warning>".
bool bank_lengths_agree(const char* dir, std::string* warning);

#endif
