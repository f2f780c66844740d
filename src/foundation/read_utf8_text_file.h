// Reads a whole UTF-8 text file (a leading byte-order mark is skipped) into UTF-16.
#pragma once

#include <string>

namespace filespanel {

// Clears `text`, then fills it. False when the file cannot be opened or read, or is not UTF-8.
bool ReadUTF8TextFile(const std::u16string& path, std::u16string& text);

}  // namespace filespanel
