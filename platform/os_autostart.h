#pragma once

#include <string>

enum class eOSAutostart {
    done,
    unavailable,  // the autostart folder cannot be had: nothing was changed
    failed,       // the entry could not be written or removed
};

// The stand-in for the system's Run key: a desktop entry "<name>.desktop" in
// the user's autostart folder, LWWS_AUTOSTART_DIR when set, else
// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart (read at every call).
// An entry counts as present when its file exists and holds an Exec line.
class sOSAutostart {
public:
    static std::string directory();

    // Present: true when the entry exists with an Exec line. Unavailable when
    // the folder cannot be made or opened.
    static eOSAutostart isPresent(const std::string& name, bool& present);
    // Writes a new entry that runs program (quoted, so that no byte of the
    // path is read as an argument or field code); mode 0644 less the umask,
    // through a temporary file and a rename.
    static eOSAutostart create(const std::string& name, const std::string& program);
    static eOSAutostart remove(const std::string& name);

    // The Exec value that runs program with no arguments.
    static std::string execValue(const std::string& program);
};
