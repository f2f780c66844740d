#include "foundation/read_utf8_text_file.h"

#include "foundation/file_utils.h"
#include "foundation/text_utils.h"

namespace filespanel {

bool ReadUTF8TextFile(const std::u16string& path, std::u16string& text) {
  text.clear();
  std::string bytes;
  if (path.empty() || !ReadFileBytes(path, bytes)) return false;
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
