// The four operations of the menu bar, as the screens name them: Zip, View, Unzip and
// Zip-to-EXE. The browser lists an operation's files, the archive operations run it.
#pragma once

enum class Operation {
    zip,        // put marked files into a new or existing archive
    view,       // list a picked archive's members
    unzip,      // extract a picked archive, in whole or a selection
    zip_to_exe, // turn a picked archive into a self-extracting program
};
