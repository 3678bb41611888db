// The outputs a verb names on its command line, such as a header and its
// dependency file, put in place together.
#ifndef WAVEBANK_OUTPUTS_H
#define WAVEBANK_OUTPUTS_H

#include <string>
#include <utility>
#include <vector>

// Whether two paths name one file of one folder, however the folder is
// named.
bool same_file(const char* a, const char* b);

// Whether a verb that reads the bank in `bank_dir` (null: the current
// folder) may write every one of `paths` (a null one skipped): false, with
// *what the first it must not and *reason why (output_refusal, with
// `other_name` the name the advice suggests instead).
bool outputs_allowed(const char* bank_dir, const std::vector<const char*>& paths, const char* other_name,
                     std::string* what, std::string* reason);

// Puts the files, given as (path, contents), in place, all or none when
// they share a folder. False, with *what (the file or the folder, as the
// user would name it) and *reason, when one could not be.
bool place_outputs(const std::vector<std::pair<const char*, const std::string*>>& files, std::string* what,
                   std::string* reason);

// Puts the files names[i] with contents data[i] in place in the folder at
// `path`, all together or none. A folder there already is written into as
// any output folder is; one that is not there is made, and taken away again
// when the files could not be placed. False, with *what and *reason.
bool place_in_folder(const char* path, const std::vector<std::string>& names, const std::vector<std::string>& data,
                     std::string* what, std::string* reason);

#endif
