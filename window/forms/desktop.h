#pragma once

#include <string>

namespace forms {

// What the desktop does for the program outside its windows.
class Desktop {
public:
    // Shows the folder at `path` in the desktop's file manager and returns
    // without waiting for it. A relative path is taken from the current
    // folder. False when the desktop could not open it, or `path` is empty.
    static bool OpenFolder(const std::u16string& path);
};

}  // namespace forms
