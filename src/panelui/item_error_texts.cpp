/*
 * Turns an error's code and type into text keys, and fills file and folder names into a title.
 * itemErrorTextKeys() has chooseTexts() pick the title and description, then chooses the link from
 * the type, from whether a row matched and from isFileLocal. fillItemErrorTitle() is independent
 * of that choice and works on the title text and path alone. No state is kept between calls.
 */
#include "panelui/item_error_texts.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/file_utils.h"
#include "foundation/text_utils.h"

namespace filespanel {
// Fixed wire texts: the codes and types are the sync engine's words.
namespace {

struct CodeTitle {
  const char16_t* code;
  TextKey title;
};

// The size must equal the number of rows: a larger one would leave rows with a null code, which
// the comparison in chooseTexts() must not meet.
constexpr std::array<CodeTitle, 14> kCodeTitles{{
    {u"file_locked", TextKey::FileErr_SibErrCode_FileLocked},
    {u"bad_file_name", TextKey::FileErr_SibErrCode_BadFileName},
    {u"infected_asset", TextKey::FileErr_SibErrCode_InfectedAsset},
    {u"asset_too_large", TextKey::FileErr_SibErrCode_AssetTooLarge},
    {u"too_many_files", TextKey::FileErr_SibErrCode_TooManyFiles},
    {u"too_many_files_in_folder", TextKey::FileErr_SibErrCode_TooManyFilesInFolder},
    {u"mount_is_over_quota", TextKey::FileErr_SibErrCode_MountIsOverQuota},
    {u"time_too_skewed", TextKey::FileErr_SibErrCode_TimeTooSkewed},
    {u"bad_file_path", TextKey::FileErr_SibErrCode_BadFilePath},
    {u"rename_local_folder", TextKey::FileErr_SibErrCode_RenameLocalFolder},
    {u"folder_not_writable", TextKey::FileErr_SibErrCode_FolderNotWritable},
    {u"name_in_use", TextKey::FileErr_SibErrCode_NameInuse},
    {u"encryption_key_not_accessible", TextKey::FileErr_SibErrCode_EncryptionKeyNotAccessible},
    {u"read_only_share", TextKey::FileErr_SibErrCode_ReadOnlyShareNotWritable},
}};

constexpr std::array<const char16_t*, 9> kGenericCodes{
    u"move_failed",       u"user_blacklisted",  u"client_id_not_whitelisted",
    u"invalid_tree_node", u"need_re_analyse",   u"archiving_failed",
    u"file_not_found",    u"journal_too_large", u"invalid_asset"};

constexpr std::array<const char16_t*, 4> kServerTypes{u"temp_server_err", u"server_err",
                                                      u"bad_server_err", u"bad_server_ver"};

template <size_t N>
bool isOneOf(const std::u16string& word, const std::array<const char16_t*, N>& words) {
  // `word` is a string object, so == compares the characters and not the pointers.
  return std::any_of(words.begin(), words.end(), [&](const char16_t* w) { return word == w; });
}

// The titles and descriptions by code and type, in the order they are tested. False when no row
// matched: such an error always links to its folder.
bool chooseTexts(const std::u16string& code, const std::u16string& type, ItemErrorTextKeys& keys) {
  // An error without a code counts as matched and keeps both texts unset, whatever its type; the
  // type still takes part in choosing the link.
  if (code.empty()) return true;
  // The table comes before the tests on the type, so a listed code wins: "file_locked" with type
  // "local_err" gets the file-locked title, not the generic one.
  for (const CodeTitle& row : kCodeTitles) {
    if (code == row.code) {
      keys.title = row.title;
      return true;
    }
  }
  if (code == u"out_of_local_disk_space" || type == u"memory_full") {
    keys.title = TextKey::Err_HardDriveFull;
    // Rows that set a description replace both texts; the others leave it unset, so the caller's
    // own description stays.
    keys.description = TextKey::Err_HardDriveFull_Resolution;
  } else if (type == u"disk_full") {
    keys.title = TextKey::Err_OutOfStorage;
    keys.description = TextKey::Err_OutOfStorage_Resolution;
  } else if (isOneOf(code, kGenericCodes) || type == u"local_err") {
    // A type is one word, so testing "local_err" before the server and access types changes
    // nothing.
    keys.title = TextKey::FileErr_Generic;
  } else if (isOneOf(type, kServerTypes)) {
    keys.title = TextKey::FileErr_ServerError;
  } else if (type == u"access_denied") {
    keys.title = TextKey::FileErr_AccessDenied;
    keys.description = TextKey::FileErr_AccessDenied_Resolution;
  } else {
    keys.title = TextKey::FileErr_Generic;
    // The title is the same as for the generic codes, but false makes the caller link to the
    // folder even when isFileLocal is false.
    return false;
  }
  return true;
}

std::u16string lastComponentShown(const std::u16string& path) {
  const size_t slash = path.rfind(kPathSeparator);
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  // Done after the cut, so a "/" put in here is never taken for a separator: a last component
  // "a:b" becomes "a/b".
  std::replace(name.begin(), name.end(), u':', u'/');
  return name;
}

}  // namespace

ItemErrorTextKeys itemErrorTextKeys(const std::u16string& code, const std::u16string& type,
                                    bool isFileLocal) {
  ItemErrorTextKeys keys;
  const bool matched = chooseTexts(code, type, keys);
  // Tested first because this link depends on the type alone: a full storage gets its own link for
  // local files too.
  if (type == u"disk_full") {
    keys.linkText = TextKey::Err_OutOfStorage_Link;
  } else if (!matched || isFileLocal) {
    keys.linkText = TextKey::FileErr_Link_ViewInFolder;
  } else {
    keys.linkText = TextKey::FileErr_Link_ViewInTY;
  }
  return keys;
}

std::u16string fillItemErrorTitle(std::u16string title, const std::u16string& path) {
  const size_t slash = path.rfind(kPathSeparator);
  // For a path with the components A, B and c.txt this keeps A and B, and B becomes the folder
  // name. A path without a separator gives an empty folder, so both placeholders receive the same
  // name.
  const std::u16string folder =
      slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
  const std::u16string name = lastComponentShown(path);
  ReplaceAll(title, u"@#<fileName>@#", name);
  // A path with no folder before its name names the folder itself, as the engine reports a
  // folder's own errors; the title never gets a hole.
  const std::u16string folderName = lastComponentShown(folder);
  ReplaceAll(title, u"@#<folderName>@#", folderName.empty() ? name : folderName);
  return title;
}

}  // namespace filespanel
