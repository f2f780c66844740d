// launchOpener of opener.h. The shell opens the folder or address with its "open" verb; with
// FILESPANEL_OPENER set, that program is started instead with the text as its one argument, quoted
// so that the program's own command-line parsing gives it back unchanged.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "foundation/opener.h"

#include "foundation/log_sink.h"
#include "foundation/text_utils.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";
constexpr DWORD kExitBoundMs = 3000;

// The quoting of the C runtime's argument parsing: backslashes are literal except before a quote,
// where they are doubled; a quote is escaped.
std::wstring quoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

bool startProgram(const std::wstring& program, const std::wstring& argument) {
  std::wstring commandLine = quoteArgument(program) + L" " + quoteArgument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    logUtility(kLogError, kTag, u"Failed to start the opener '%s'. Error: %d", fromWide(program),
               static_cast<int>(::GetLastError()));
    return false;
  }
  ScopedHandle thread(process.hThread);
  ScopedHandle child(process.hProcess);
  // An opener still running after the bound counts as started.
  if (::WaitForSingleObject(child.get(), kExitBoundMs) != WAIT_OBJECT_0) return true;
  DWORD status = 0;
  if (::GetExitCodeProcess(child.get(), &status) && status == 0) return true;
  logUtility(kLogError, kTag, u"The opener '%s' failed. Status: %d", fromWide(program),
             static_cast<int>(status));
  return false;
}

}  // namespace

bool launchOpener(const std::string& argument) {
  std::u16string text;
  if (!UTF8ToNative(argument, text, nullptr) || text.empty() ||
      text.find(u'\0') != std::u16string::npos) {
    return false;
  }
  const std::wstring wide(text.begin(), text.end());
  // The process's own environment, which SetEnvironmentVariableW changes (the C runtime's copy
  // would not see that).
  wchar_t configured[MAX_PATH * 4];
  const DWORD length = ::GetEnvironmentVariableW(L"FILESPANEL_OPENER", configured, MAX_PATH * 4);
  if (length > 0 && length < MAX_PATH * 4) return startProgram(configured, wide);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) return true;
  logUtility(kLogError, kTag, u"The shell could not open '%s'. Error: %d", text,
             static_cast<int>(::GetLastError()));
  return false;
}

}  // namespace filespanel
