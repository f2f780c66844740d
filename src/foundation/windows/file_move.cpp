// Moves with a repair of permissions, from file_utils.h: MoveFileExW writing through to disk, and
// an explicit full-control entry for the Administrators group where rights are missing.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

enum class Existing { kReplace, kKeep };

// Without MOVEFILE_REPLACE_EXISTING the system refuses an existing destination atomically; without
// MOVEFILE_COPY_ALLOWED a move to another volume fails, and the caller copies and deletes. A link
// is moved as a link.
DWORD moveEntry(const std::wstring& from, const std::wstring& to, Existing existing) {
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (existing == Existing::kReplace) flags |= MOVEFILE_REPLACE_EXISTING;
  return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? ERROR_SUCCESS : ::GetLastError();
}

bool renameWithRepair(const std::u16string& source, const std::u16string& destination,
                      Existing existing) {
  std::wstring from, to;
  if (!toWidePath(source, from) || !toWidePath(destination, to)) {
    logUtility(kLogError, kTag, u"Failed to rename path '%s' to '%s'. LastError: %d", source,
               destination, static_cast<int>(ERROR_INVALID_PARAMETER));
    return false;
  }
  DWORD error = moveEntry(from, to, existing);
  if (error == ERROR_SUCCESS) return true;
  if (isAccessDeniedError(error)) {
    logUtility(kLogInfo, u"",
               u"Failed to rename path '%s' to '%s'. Trying to set administrative permissions.",
               source, destination);
    if (!GrantAdministratorsAccess(source)) {
      logUtility(kLogError, kTag, u"Failed to set permissions for path '%s'. LastError: %d", source,
                 static_cast<int>(::GetLastError()));
      return false;
    }
    logUtility(kLogInfo, kTag, u"Trying to back up folder '%s' after setting permissions", source);
    error = moveEntry(from, to, existing);
    if (error == ERROR_SUCCESS) return true;
  }
  logUtility(kLogError, kTag, u"Failed to rename path '%s' to '%s'. LastError: %d", source,
             destination, static_cast<int>(error));
  return false;
}

}  // namespace

bool GrantAdministratorsAccess(const std::u16string& path) {
  std::wstring wide;
  if (!toWidePath(path, wide)) return false;
  // The entry is inherited below a folder; through a link it would reach the link's target, which
  // may lie outside the folder being repaired.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (isReparsePoint(attributes)) {
    ::SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  BYTE sidBuffer[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sidBuffer;
  PSID administrators = sidBuffer;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
    return false;
  }
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &current, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    ::SetLastError(error);
    return false;
  }
  EXPLICIT_ACCESS_W access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(administrators);
  PACL merged = nullptr;
  error = ::SetEntriesInAclW(1, &access, current, &merged);
  if (error == ERROR_SUCCESS) {
    error = ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, merged, nullptr);
  }
  ::LocalFree(merged);
  ::LocalFree(descriptor);
  ::SetLastError(error);
  return error == ERROR_SUCCESS;
}

bool RenamePath(const std::u16string& source, const std::u16string& destination) {
  return renameWithRepair(source, destination, Existing::kReplace);
}

bool RenamePathWithoutReplace(const std::u16string& source, const std::u16string& destination) {
  return renameWithRepair(source, destination, Existing::kKeep);
}

}  // namespace filespanel
