// The four operations of the menu bar, as the screens name them: Zip, View, Unzip and
// Zip-to-EXE, and the one table of what each one is: its menu item and description, the
// files the panels list for it, how the file panel offers them, and the archiver it runs.
// The main menu, the panels, the controller and the tool launcher all read it; a new
// operation is a row here, an enumerator, and its own code where the compiler's -Wswitch
// points (the tool launcher's command).
#pragma once

#include "contract/archivers.h"

enum class Operation {
    zip,        // put marked files into a new or existing archive
    view,       // list a picked archive's members
    unzip,      // extract a picked archive, in whole or a selection
    zip_to_exe, // turn a picked archive into a self-extracting program
};

// What the file panel does with its entries: mark any number of them and confirm with F10,
// or pick one and confirm it in a box ("F10 to <verb> selected file").
enum class PanelUse {
    mark_files,   // Zip: the files to put into the archive
    mark_members, // a selective Unzip: the archive's members to extract
    pick_file,    // View, Unzip, Zip-to-EXE: the archive to work on
    pick_archive, // the zip options' Add and Update: the existing archive to zip into
};
struct PanelMode {
    PanelUse use;
    const char *verb; // the picking confirmation's verb; nullptr when marking
};
inline constexpr PanelMode MARK_MEMBERS = {PanelUse::mark_members, nullptr};
inline constexpr PanelMode PICK_ARCHIVE = {PanelUse::pick_archive, "zip"};

inline constexpr int MENU_LINES_MAX = 3;

struct OperationRow {
    Operation operation;
    // Its item on the menu bar (blanks around the name) and the box under it, one line
    // each, nullptr after the last.
    const char *menu_text;
    const char *description[MENU_LINES_MAX];
    const char *pattern; // the files its panels list: "*.*" or "*.zip"
    PanelMode panel;     // how the file panel offers them
    // Esc or Tab in the file panel at a drive's root goes back to the main menu, not to the
    // directory panel.
    bool root_leaves;
    const char *program; // the archiver it runs
    // The switch word that starts its command; Zip's comes from the zip options.
    const char *run_switch;
};

inline constexpr SwitchWord VIEW_SWITCH = switch_word(PKZIP_VIEW);
inline constexpr SwitchWord EXTRACT_SWITCH = switch_word(PKUNZIP_EXTRACT);

// In the order of the menu bar.
inline constexpr OperationRow OPERATIONS[] = {
    {Operation::zip,
     " Zip ",
     {"Put files into", " a .zip file"},
     "*.*",
     {PanelUse::mark_files, nullptr},
     true,
     PKZIP_PROGRAM,
     nullptr},
    {Operation::view,
     " View ",
     {"View details of", "  a .zip file"},
     "*.zip",
     {PanelUse::pick_file, "view"},
     false,
     PKZIP_PROGRAM,
     VIEW_SWITCH.text},
    {Operation::unzip,
     " Unzip ",
     {" Extract files", "    from a", "  .zip file"},
     "*.zip",
     {PanelUse::pick_file, "unzip"},
     false,
     PKUNZIP_PROGRAM,
     EXTRACT_SWITCH.text},
    // The two blanks of its first word reach the program as nothing.
    {Operation::zip_to_exe,
     " Zip-to-EXE ",
     {"   Convert a", " .zip file to", "Self Extracting"},
     "*.zip",
     {PanelUse::pick_file, "convert"},
     false,
     ZIP2EXE_PROGRAM,
     "  "},
};
inline constexpr int OPERATION_COUNT = sizeof OPERATIONS / sizeof OPERATIONS[0];

// The row of an operation; nullptr for a value outside the enumeration.
constexpr const OperationRow *operation_row(Operation operation)
{
    for (const OperationRow &row : OPERATIONS)
        if (row.operation == operation)
            return &row;
    return nullptr;
}
