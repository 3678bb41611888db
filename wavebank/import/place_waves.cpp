#include "import/place_waves.h"

#include <memory>
#include <new>

#include "import/folder_bank.h"
#include "bank/wave_writer.h"
#include "output/new_folder.h"
#include "output/place_files.h"
#include "placement.h"
#include "platform.h"
#include "system/system.h"

namespace {

bool placement_failed(const Placement& p, Failure* failure) {
    placement_message(p, &failure->what, &failure->reason);
    return false;
}

// Writes the waves, and with `removed` (the folder's other wave files,
// when --replace asks for them to go, or the frames of a table replaced)
// takes those away in the same transaction: the folder holds the old bank
// or the new one.
bool write_waves(Folder dir, const std::string& out_dir, const std::vector<Wave>& waves,
                 const std::vector<std::string>& removed, Failure* failure) {
    std::vector<std::string> names(waves.size());
    // Removals first: where letter case does not tell files apart, a wave
    // file of another spelling goes before the new one takes its place.
    std::vector<PlacementSlot> slots(removed.size() + waves.size());
    Placement p;
    placement_start(&p, dir, out_dir.c_str(), slots.data(), static_cast<int>(slots.size()));
    for (const std::string& name : removed) placement_add_removal(&p, name.c_str());
    // All texts in one block: the bank's text is most of the memory a run
    // touches, and one fault per 4 KiB page of it cost more than writing
    // it; in huge pages, where the system has them, it takes a few.
    size_t room = 0;
    for (const Wave& w : waves) room += wave_text_max(w.samples.size());
    std::unique_ptr<char[], void (*)(char*)> text(text_block_alloc(room), text_block_free);
    if (!text) throw std::bad_alloc();
    size_t used = 0;
    for (size_t i = 0; i < waves.size(); ++i) {
        names[i] = waves[i].name + ".h";
        const std::vector<short>& samples = waves[i].samples;
        size_t len = write_wave_text(samples.data(), samples.size(), text.get() + used);
        placement_add(&p, names[i].c_str(), text.get() + used, len);
        used += len;
    }
    // The transaction holds every new file open until all are written.
    open_files_allow(slots.size());
    return placement_commit(&p) || placement_failed(p, failure);
}

}  // namespace

bool place_waves(const ImportRequest& o, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                 long long length, std::string* replaced, bool* stops_held, Failure* failure) {
    // Held from before an output folder is made until the run's files are in
    // place or it is taken away again: a stop signal ends the run on either
    // side, never between, so a failed or stopped run leaves no folder it
    // made. Where the folder was there, a stop may still end a wait for its
    // lock.
    NewFolder made;
    bool held = missing_folder(o.out_dir, &made);
    bool ok = true;
    Folder parent = -1, dir = -1;
    EntryId made_id = {0, 0};
    int error = 0;
    if (held) {
        stop_signals_hold();
        ok = make_staged(made, &parent, &dir, &made_id, failure);
    } else if (!folder_open(o.out_dir.c_str(), &dir, &error)) {
        ok = failed(failure, o.out_dir, error_text(error));
    }
    if (ok) {
        // Held until the files are in place, so that a wavetab run in the
        // folder sees the old bank or the new one, and what was checked
        // is what is replaced.
        try {
            std::vector<std::string> removed;
            Placement taken;
            placement_start(&taken, dir, o.out_dir.c_str(), nullptr, 0);
            ok = (placement_take(&taken) || placement_failed(taken, failure)) &&
                 check_with_folder(dir, o, files, waves, length, &removed, replaced, failure) &&
                 write_waves(dir, o.out_dir, waves, removed, failure);
        } catch (const std::bad_alloc&) {
            ok = failed(failure, o.out_dir, "out of memory");
        }
        // Closed before the rename: Windows renames no folder held open.
        folder_close(dir);
    }
    if (held && ok) ok = put_staged(made, parent, made_id, failure);
    if (held && !ok && parent != -1) {
        // Only a folder that is still the one this run made: another put at
        // the hidden name meanwhile is left to its owner.
        EntryId id;
        if (made_id.file != 0 && entry_id(parent, made.staged.c_str(), &id, &error) && id == made_id)
            tree_remove(parent, made.staged.c_str(), &error);
    }
    if (parent != -1) folder_close(parent);
    *stops_held = held && !ok;
    if (held && ok) stop_signals_release();
    return ok;
}

