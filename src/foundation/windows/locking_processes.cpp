// findLockingProcesses of locking_processes.h. Two scans: the system's table of open handles
// (NtQuerySystemInformation's extended handle information), each file handle duplicated and
// named with GetFinalPathNameByHandleW on a bounded watcher because naming some handles can block;
// and the modules every process has loaded (EnumProcessModulesEx).

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include "foundation/locking_processes.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/bounded_watcher.h"
#include "foundation/file_utils.h"
#include "foundation/native_library.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
constexpr int kQueryAttempts = 8;
constexpr DWORD kModuleRoom = 2048;

struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};

struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

struct Candidate {
  DWORD processId;
  HANDLE handle;
};

using Holdings = std::vector<std::pair<std::u16string, std::u16string>>;  // (path, image)

std::u16string imageOf(DWORD processId) {
  ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process.valid()) return {};
  std::vector<wchar_t> name(32768);
  DWORD size = static_cast<DWORD>(name.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, name.data(), &size)) return {};
  return fromWide(name.data(), size);
}

// The handle table, grown until it fits; empty when the system does not offer it.
bool readHandleTable(std::vector<char>& buffer) {
  NativeLibrary ntdll;
  if (!ntdll.load(u"ntdll.dll")) return false;
  const auto query =
      reinterpret_cast<QuerySystemInformation>(ntdll.symbol("NtQuerySystemInformation"));
  if (query == nullptr) return false;
  buffer.assign(1 << 16, 0);
  for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
    ULONG needed = 0;
    const LONG status = query(kSystemExtendedHandleInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    if (status >= 0) return buffer.size() >= sizeof(HandleTable);
    if (status != kStatusInfoLengthMismatch) return false;
    // Handles come and go between the calls, so some room is added.
    buffer.assign(std::max<size_t>(needed, buffer.size() * 2) + 4096, 0);
  }
  return false;
}

// The file handles of other processes and of this one. The type index of files is learnt from a
// handle this process holds on the folder; where the table does not show it, every handle is a
// candidate and the probe checks its type.
std::vector<Candidate> fileHandles(const std::vector<char>& buffer, HANDLE own) {
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const size_t room = (buffer.size() - offsetof(HandleTable, entries)) / sizeof(HandleEntry);
  const size_t count = std::min<size_t>(table->count, room);
  const DWORD self = ::GetCurrentProcessId();
  int fileType = -1;
  for (size_t i = 0; i < count; ++i) {
    const HandleEntry& entry = table->entries[i];
    if (entry.processId == self && reinterpret_cast<HANDLE>(entry.handleValue) == own) {
      fileType = entry.objectTypeIndex;
    }
  }
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < count; ++i) {
    const HandleEntry& entry = table->entries[i];
    if (fileType >= 0 && entry.objectTypeIndex != fileType) continue;
    if (entry.processId == self && reinterpret_cast<HANDLE>(entry.handleValue) == own) continue;
    candidates.push_back(
        {static_cast<DWORD>(entry.processId), reinterpret_cast<HANDLE>(entry.handleValue)});
  }
  return candidates;
}

// The path of one handle of another process, or nothing. May block inside the system (a pipe
// handle); it runs on the watcher.
std::u16string pathOfHandle(const Candidate& candidate) {
  const bool own = candidate.processId == ::GetCurrentProcessId();
  ScopedHandle owner(own ? nullptr : ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, candidate.processId));
  if (!own && !owner.valid()) return {};
  HANDLE duplicate = nullptr;
  if (!::DuplicateHandle(own ? ::GetCurrentProcess() : owner.get(), candidate.handle,
                         ::GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  ScopedHandle copy(duplicate);
  if (::GetFileType(copy.get()) != FILE_TYPE_DISK) return {};
  std::vector<wchar_t> name(MAX_PATH * 4);
  const DWORD length =
      ::GetFinalPathNameByHandleW(copy.get(), name.data(), static_cast<DWORD>(name.size()), 0);
  if (length == 0 || length >= name.size()) return {};
  return withoutLongPrefix(fromWide(name.data(), length));
}

bool scanOpenHandles(const std::u16string& folder, const std::wstring& wideFolder,
                     Holdings& found) {
  ScopedHandle own(::CreateFileW(wideFolder.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  std::vector<char> buffer;
  if (!own.valid() || !readHandleTable(buffer)) return false;
  auto candidates = std::make_shared<const std::vector<Candidate>>(fileHandles(buffer, own.get()));
  const auto results = BoundedWatcher<std::u16string>::runEach(
      candidates->size(), [candidates](size_t index) { return pathOfHandle((*candidates)[index]); },
      kLockProbeBound, kLockWatcherEndBound);
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i] || results[i]->empty() || !IsSameOrInsidePath(*results[i], folder)) continue;
    found.emplace_back(*results[i], imageOf((*candidates)[i].processId));
  }
  return true;
}

bool scanLoadedModules(const std::u16string& folder, Holdings& found) {
  ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32W process{};
  process.dwSize = sizeof process;
  if (!::Process32FirstW(snapshot.get(), &process)) return false;
  std::vector<HMODULE> modules(kModuleRoom);
  std::vector<wchar_t> name(MAX_PATH * 4);
  do {
    ScopedHandle handle(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.th32ProcessID));
    if (!handle.valid()) continue;
    DWORD needed = 0;
    if (!::EnumProcessModulesEx(handle.get(), modules.data(),
                                static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed,
                                LIST_MODULES_ALL)) {
      continue;
    }
    const size_t count = std::min<size_t>(needed / sizeof(HMODULE), modules.size());
    std::u16string image;
    for (size_t i = 0; i < count; ++i) {
      const DWORD length = ::GetModuleFileNameExW(handle.get(), modules[i], name.data(),
                                                  static_cast<DWORD>(name.size()));
      if (length == 0 || length >= name.size()) continue;
      const std::u16string path = withoutLongPrefix(fromWide(name.data(), length));
      if (!IsSameOrInsidePath(path, folder)) continue;
      if (image.empty()) image = imageOf(process.th32ProcessID);
      found.emplace_back(
          path, image.empty() ? fromWide(process.szExeFile, wcslen(process.szExeFile)) : image);
    }
  } while (::Process32NextW(snapshot.get(), &process));
  return true;
}

}  // namespace

bool findLockingProcesses(const std::u16string& folder, LockReport& report) {
  // The system names held files by their final paths, so the folder is compared in that form.
  std::u16string resolved;
  std::wstring wide;
  if (!IsDirectoryPath(folder) || !ResolvePath(folder, resolved) || !toWidePath(resolved, wide)) {
    return false;
  }
  Holdings found;
  const bool handlesScanned = scanOpenHandles(resolved, wide, found);
  const bool modulesScanned = scanLoadedModules(resolved, found);
  for (const auto& [path, image] : found) report[path] = image;
  return handlesScanned || modulesScanned;
}

}  // namespace filespanel
