// One operation's request: what the user asked for, from the main menu to the archiver.
// The controller owns it for one operation and passes it down to the zip options, the
// unzip options and the tool launcher, which fill in and read their parts; nothing else
// keeps an operation's state.
#pragma once

#include <string>

#include "browser/lists.h"
#include "browser/operation.h"

// The zip options' first menu: the kind of run.
enum class ZipRun {
    create,  // a new archive, the marked files in it ("-a")
    add,     // the marked files added to an existing archive ("-a")
    update,  // an existing archive's members replaced by newer files ("-u")
    include, // every file below the directory, with its path ("-rp"), not the marked ones
};
// The compression menu, in its order.
enum class ZipLevel { max, normal, fast, super_fast };
struct ZipChoices {
    ZipRun run = ZipRun::create;
    ZipLevel level = ZipLevel::normal;
};

// What the unzip options answered.
enum class UnzipChoice {
    all,     // extract every member
    listed,  // extract the names written to the list file
    restore, // extract and restore the stored directories
    nothing, // run nothing; back to the main menu
    // Nothing was run: the archive or its directory no longer leads to what was listed
    // (chosen_unchanged, browser/lists.h), checked before the listing command runs.
    changed,
};

struct OperationRequest {
    Operation operation = Operation::zip;
    ChosenSet chosen;                     // what the user chose, to be checked before each run
    ZipChoices zip;                       // Zip: filled in by the zip options
    UnzipChoice unzip = UnzipChoice::all; // Unzip: filled in by the unzip options
    std::string archive;                  // the archive's base name ("MYFILES", "BACKUP")
};

// The switches of pkzip's command for the choices, blank-separated: the run's word and the
// level's ("-a -en", "-u -ex", "-rp -es").
std::string zip_switches(const ZipChoices &choices);

// The base name of the first marked entry of a list: its characters up to the period or
// the first blank, at most 8 ("BACKUP" for "BACKUP.ZIP"); empty when none is marked.
std::string picked_name(FileList files, int count);
