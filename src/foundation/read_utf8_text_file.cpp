/*
 * Loads a file in pieces, drops a leading byte-order mark and the CR of each CR LF pair, and
 * converts the rest strictly to UTF-16. `text` is cleared first and written only by a successful
 * conversion, so a false result leaves it empty.
 */
#include "foundation/read_utf8_text_file.h"

#include <cstdio>
#include <memory>

#include "foundation/text_utils.h"

namespace filespanel {

bool ReadUTF8TextFile(const std::u16string& path, std::u16string& text) {
  text.clear();
  std::string narrowPath;
  if (path.empty() || !NativeToUTF8(path, narrowPath, nullptr)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(narrowPath.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  std::string bytes;
  char piece[1024];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, file.get())) > 0) bytes.append(piece, got);
  // fread gives 0 both at the end and on an error; ferror tells them apart.
  if (std::ferror(file.get())) return false;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  // Text mode on the original platform folded CR LF into LF.
  std::string folded;
  folded.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    folded.push_back(bytes[i]);
  }
  return UTF8ToNative(folded, text, nullptr);
}

}  // namespace filespanel
