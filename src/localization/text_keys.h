// The keys of the panel's localized texts, each list written once, in the order the texts are
// loaded: the main list (loaded at initialization) and the preference list (loaded whenever the
// preference page is built).
//
// A row is X(name, key, request): the text's name, the key as sent to the localization extension
// (default after "=" included), and whether the key travels in the one bulk request at start-up
// (kBulk) or is asked for on its own (kSingle). TextKey names every text of both lists.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace filespanel {

// clang-format off
#define FILESPANEL_MAIN_TEXTS(X) \
  X(Title, u"$$$/FilesPanel/Title=Files", kBulk) \
  X(OpenTYFolderButtonTextWin, u"$$$/FilesPanel/OpenTYFolderButtonTextWin", kBulk) \
  X(OpenTYWebsiteButtonText, u"$$$/FilesPanel/OpenTYWebsiteButtonText", kBulk) \
  X(NotSyncedText1, u"$$$/FilesPanel/NotSyncedText1", kBulk) \
  X(NotSyncedText2, u"$$$/FilesPanel/NotSyncedText2", kBulk) \
  X(NotSyncedText3VR, u"$$$/FilesPanel/NotSyncedText3VR", kBulk) \
  X(NotSyncedMsgWin, u"$$$/FilesPanel/NotSyncedMsgWin", kBulk) \
  X(StartSyncingButtonText, u"$$$/FilesPanel/StartSyncingButtonText", kBulk) \
  X(SyncOffMsgWin, u"$$$/FilesPanel/SyncOffMsgWin", kBulk) \
  X(SyncOffHeader, u"$$$/FilesPanel/SyncOffHeader", kBulk) \
  X(ResumeSyncBtnLabel, u"$$$/FilesPanel/ResumeSyncBtnLabel", kBulk) \
  X(Mask_DisabledByAdministrator, u"$$$/FilesPanel/Mask_DisabledByAdministrator", kBulk) \
  X(Mask_NoStorageAvailable, u"$$$/FilesPAnel/Mask_NoStorageAvailable", kBulk) \
  X(CloudDropdownTitle, u"$$$/FilesPanel/CloudDropdownTitle", kBulk) \
  X(ChooseCloudOption, u"$$$/FilesPanel/ChooseCloudOption", kBulk) \
  X(ChooseCloudDialogHeader, u"$$$/FilesPanel/ChooseCloudDialogHeader", kBulk) \
  X(ChangeCloudDialogHeader, u"$$$/FilesPanel/ChangeCloudDialogHeader", kBulk) \
  X(ChooseCloudDialogHeaderText, u"$$$/FilesPanel/ChooseCloudDialogHeaderText", kBulk) \
  X(ChooseCloudDialogContinueText, u"$$$/FilesPanel/ChooseCloudDialogContinueText", kBulk) \
  X(ChooseCloudDialogFooter, u"$$$/FilesPanel/ChooseCloudDialogFooter", kBulk) \
  X(CloudErrorTitle, u"$$$/FilesPanel/CloudErrorTitle", kBulk) \
  X(CloudErrorDesc, u"$$$/FilesPanel/CloudErrorDesc", kBulk) \
  X(ErrorCustomerSupport, u"$$$/FilesPanel/ErrorCustomerSupport", kBulk) \
  X(CloudErrorReload, u"$$$/FilesPanel/CloudErrorReload", kBulk) \
  X(LoadTimeDelayHeading, u"$$$/FilesPanel/LoadTimeDelayHeading", kSingle) \
  X(LoadTimeDelayContent, u"$$$/FilesPanel/LoadTimeDelayContent", kSingle) \
  X(GlobalErrorHeader, u"$$$/FilesPanel/GlobalErrorHeader", kSingle) \
  X(GlobalErrorDesc, u"$$$/FilesPanel/GlobalErrorDesc", kSingle) \
  X(GlobalErrorRetry, u"$$$/FilesPanel/GlobalErrorRetry", kSingle) \
  X(CloudErrorBar, u"$$$/FilesPanel/CloudErrorBar", kBulk) \
  /* Cloud model */ \
  X(PublicCloudName, u"$$$/FilesPanel/PublicCloudName=Tessary", kBulk) \
  X(CloudSwitchTitle, u"$$$/FilesPanel/CloudSwitchTitle", kBulk) \
  X(CloudSwitchSuccess, u"$$$/FilesPanel/CloudSwitchSuccess", kBulk) \
  X(CloudSwitchFailure, u"$$$/FilesPanel/CloudSwitchFailure", kBulk) \
  /* View texts */ \
  X(PercentageText, u"$$$/FilesPanel/PercentageText", kBulk) \
  X(UsedText, u"$$$/FilesPanel/UsedText", kBulk) \
  X(QuotaText, u"$$$/FilesPanel/QuotaText", kBulk) \
  X(MigratingInfoText1, u"$$$/FilesPanel/MigratingInfoText1", kBulk) \
  X(MigratingInfoText2, u"$$$/FilesPanel/MigratingInfoText2", kBulk) \
  X(SyncedStatusText, u"$$$/FilesPanel/SyncedStatusText", kBulk) \
  X(SyncingStatusText, u"$$$/FilesPanel/SyncingStatusText", kBulk) \
  X(PausedStatusText, u"$$$/FilesPanel/PausedStatusText", kBulk) \
  X(MigratingStatusText, u"$$$/FilesPanel/MigratingStatusText", kBulk) \
  X(SyncErrorStatusText, u"$$$/FilesPanel/SyncErrorStatusText", kBulk) \
  X(OutOfStorageStatusText, u"$$$/FilesPanel/OutOfStorageStatusText", kBulk) \
  X(ResumingText, u"$$$/FilesPanel/ResumingText", kSingle) \
  X(ViewArchiveLinkText, u"$$$/FilesPanel/ViewArchiveLinkText", kBulk) \
  X(LearnMoreLinkText, u"$$$/FilesPanel/LearnMoreLinkText", kBulk) \
  X(ResumeSyncLinkText, u"$$$/FilesPanel/ResumeSyncLinkText", kBulk) \
  X(PrivateCloudStorageUsedText, u"$$$/FilesPanel/PrivateCloudStorageUsedText", kBulk) \
  X(PrivateCloudSharedText, u"$$$/FilesPanel/PrivateCloudSharedText", kBulk) \
  X(PublicCloudSharedText, u"$$$/FilesPanel/PublicCloudSharedText", kBulk) \
  /* Status bar progress */ \
  X(StatusBarSyncingText, u"$$$/FilesPanel/StatusBarSyncingText", kBulk) \
  X(StatusBarSyncingTimeLeftText, u"$$$/FilesPanel/StatusBarSyncingTimeLeftText", kBulk) \
  /* Units */ \
  X(BytesText, u"$$$/FilesPanel/BytesText", kBulk) \
  X(KBText, u"$$$/FilesPanel/KBText", kBulk) \
  X(MBText, u"$$$/FilesPanel/MBText", kBulk) \
  X(GBText, u"$$$/FilesPanel/GBText", kBulk) \
  X(TBText, u"$$$/FilesPanel/TBText", kBulk) \
  X(SecondText, u"$$$/FilesPanel/SecondText", kBulk) \
  X(MinuteText, u"$$$/FilesPanel/MinuteText", kBulk) \
  X(HourText, u"$$$/FilesPanel/HourText", kBulk) \
  X(DecimalSeperator, u"$$$/FilesPanel/DecimalSeperator=.", kBulk) \
  /* Status bar when paused */ \
  X(StatusBarSyncPaused, u"$$$/FilesPanel/StatusBarSyncPaused", kBulk) \
  /* Container menu */ \
  X(MenuSyncOff, u"$$$/FilesPanel/MenuSyncOff", kBulk) \
  X(MenuOpenTYFolder, u"$$$/FilesPanel/MenuOpenTYFolder", kBulk) \
  X(MenuOpenTYWebsite, u"$$$/FilesPanel/MenuOpenTYWebsite", kBulk) \
  X(MenuPauseSync, u"$$$/FilesPanel/MenuPauseSync", kBulk) \
  X(MenuResumeSync, u"$$$/FilesPanel/MenuResumeSync", kBulk) \
  X(MenuRecentlyChangedFiles, u"$$$/FilesPanel/MenuRecentlyChangedFiles", kBulk) \
  X(MenuQuotaInfo, u"$$$/FilesPanel/MenuQuotaInfo", kBulk) \
  /* Item error list and help */ \
  X(LearnMoreWebPage, u"$$$/FilesPanel/LearnMoreWebPage", kBulk) \
  X(LearnMoreOfflineWebPage, u"$$$/FilesPanel/LearnMoreOfflineWebPage", kBulk) \
  X(LearnMoreOutageWebPage, u"$$$/FilesPanel/LearnMoreOutageWebPage", kBulk) \
  X(ErrorListHeading, u"$$$/FilesPanel/ErrorListHeading", kBulk) \
  X(ErrorListSubHeading, u"$$$/FilesPanel/ErrorListSubHeading", kBulk) \
  X(ErrorListButtonText, u"$$$/FilesPanel/ErrorListButtonText", kBulk) \
  X(GetHelpText, u"$$$/FilesPanel/GetHelpText", kSingle) \
  X(CustomerSupportLinkStr, u"$$$/FilesPanel/CustomerSupportLinkStr", kSingle) \
  /* Storage and disk errors */ \
  X(Err_OutOfStorage_Notification, u"$$$/FilesPanel/Err_OutOfStorage_Notification", kBulk) \
  X(Err_OutOfStorage, u"$$$/FilesPanel/Err_OutOfStorage", kBulk) \
  X(Err_OutOfStorage_Resolution, u"$$$/FilesPanel/Err_OutOfStorage_Resolution", kBulk) \
  X(Err_OutOfStorage_Link, u"$$$/FilesPanel/Err_OutOfStorage_Link", kBulk) \
  X(Err_HardDriveFull_Notification, u"$$$/FilesPanel/Err_HardDriveFull_Notification", kBulk) \
  X(Err_HardDriveFull, u"$$$/FilesPanel/Err_HardDriveFull", kBulk) \
  X(Err_HardDriveFull_Resolution, u"$$$/FilesPanel/Err_HardDriveFull_Resolution", kBulk) \
  X(Err_GlobalErrorScreen_Notification, u"$$$/FilesPanel/Err_GlobalErrorScreen_Notification", kBulk) \
  /* Item error texts */ \
  X(FileErr_Generic, u"$$$/FilesPanel/FileErr_Generic", kBulk) \
  X(FileErr_ServerError, u"$$$/FilesPanel/FileErr_ServerError", kBulk) \
  X(FileErr_AccessDenied, u"$$$/FilesPanel/FileErr_AccessDenied", kBulk) \
  X(FileErr_AccessDenied_Resolution, u"$$$/FilesPanel/FileErr_AccessDenied_Resolution", kBulk) \
  X(FileErr_InvalidFileName, u"$$$/FilesPanel/FileErr_InvalidFileName", kBulk) \
  X(FileErr_Link_ViewInTY, u"$$$/FilesPanel/FileErr_Link_ViewInTY", kBulk) \
  X(FileErr_Link_ViewInFolder, u"$$$/FilesPanel/FileErr_Link_ViewInFolder", kBulk) \
  X(FileErr_SibErrCode_FileLocked, u"$$$/FilesPanel/FileErr_SibErrCode_FileLocked", kBulk) \
  X(FileErr_SibErrCode_BadFileName, u"$$$/FilesPanel/FileErr_SibErrCode_BadFileName", kBulk) \
  X(FileErr_SibErrCode_InfectedAsset, u"$$$/FilesPanel/FileErr_SibErrCode_InfectedAsset", kBulk) \
  X(FileErr_SibErrCode_AssetTooLarge, u"$$$/FilesPanel/FileErr_SibErrCode_AssetTooLarge", kBulk) \
  X(FileErr_SibErrCode_TooManyFiles, u"$$$/FilesPanel/FileErr_SibErrCode_TooManyFiles", kBulk) \
  X(FileErr_SibErrCode_TooManyFilesInFolder, u"$$$/FilesPanel/FileErr_SibErrCode_TooManyFilesInFolder", kBulk) \
  X(FileErr_SibErrCode_MountIsOverQuota, u"$$$/FilesPanel/FileErr_SibErrCode_MountIsOverQuota", kBulk) \
  X(FileErr_SibErrCode_TimeTooSkewed, u"$$$/FilesPanel/FileErr_SibErrCode_TimeTooSkewed", kBulk) \
  X(FileErr_SibErrCode_BadFilePath, u"$$$/FilesPanel/FileErr_SibErrCode_BadFilePath", kBulk) \
  X(FileErr_SibErrCode_RenameLocalFolder, u"$$$/FilesPanel/FileErr_SibErrCode_RenameLocalFolder", kBulk) \
  X(FileErr_SibErrCode_FolderNotWritable, u"$$$/FilesPanel/FileErr_SibErrCode_FolderNotWritable", kBulk) \
  X(FileErr_SibErrCode_NameInuse, u"$$$/FilesPanel/FileErr_SibErrCode_NameInuse", kSingle) \
  X(FileErr_SibErrCode_EncryptionKeyNotAccessible, u"$$$/FilesPanel/FileErr_SibErrCode_EncryptionKeyNotAccessible", kSingle) \
  X(FileErr_SibErrCode_ReadOnlyShareNotWritable, u"$$$/FilesPanel/FileErr_SibErrCode_ReadOnlyShareNotWritable", kSingle) \
  /* Sync error dialogs */ \
  X(SyncErr_FolderMissingHeader, u"$$$/FilesPanel/SyncErr_FolderMissingHeader", kSingle) \
  X(SyncErr_FolderMissing, u"$$$/FilesPanel/SyncErr_FolderMissing", kSingle) \
  X(SyncErr_FolderMissingOptions, u"$$$/FilesPanel/SyncErr_FolderMissingOptions", kSingle) \
  X(SyncErr_FolderRestoreFailedHeader, u"$$$/FilesPanel/SyncErr_FolderRestoreFailedHeader", kSingle) \
  X(SyncErr_FolderRestoreFailed, u"$$$/FilesPanel/SyncErr_FolderRestoreFailed", kSingle) \
  X(SyncErr_FolderRestoreFailedOptions, u"$$$/FilesPanel/SyncErr_FolderRestoreFailedOptions", kSingle) \
  X(SyncErr_FolderCreationFailedHeader, u"$$$/FilesPanel/SyncErr_FolderCreationFailedHeader", kSingle) \
  X(SyncErr_FolderCreationFailed, u"$$$/FilesPanel/SyncErr_FolderCreationFailed", kSingle) \
  X(SyncErr_FolderCreationFailedOptions, u"$$$/FilesPanel/SyncErr_FolderCreationFailedOptions", kSingle) \
  X(Retry, u"$$$/FilesPanel/Retry", kSingle) \
  X(Restore, u"$$$/FilesPanel/Restore", kSingle) \
  X(TurnOff, u"$$$/FilesPanel/TurnOff", kSingle) \
  X(SyncErr_CleanUpFailedHeader, u"$$$/FilesPanel/SyncErr_CleanUpFailedHeader", kSingle) \
  X(SyncErr_CleanUpFailedText, u"$$$/FilesPanel/SyncErr_CleanUpFailedText", kSingle) \
  X(SyncErr_Ok, u"$$$/FilesPanel/SyncErr_Ok", kSingle) \
  /* File-event notifications */ \
  X(FileOrFolderAdded_One, u"$$$/FilesPanel/FileOrFolderAdded_One", kSingle) \
  X(FileOrFolderRemoved_One, u"$$$/FilesPanel/FileOrFolderRemoved_One", kSingle) \
  X(FileOrFolderUpdated_One, u"$$$/FilesPanel/FileOrFolderUpdated_One", kSingle) \
  X(MultipleFilesAdded, u"$$$/FilesPanel/MultipleFilesAdded", kSingle) \
  X(MultipleFoldersAdded, u"$$$/FilesPanel/MultipleFoldersAdded", kSingle) \
  X(MultipleFilesRemoved, u"$$$/FilesPanel/MultipleFilesRemoved", kSingle) \
  X(MultipleFoldersRemoved, u"$$$/FilesPanel/MultipleFoldersRemoved", kSingle) \
  X(MultipleFilesUpdated, u"$$$/FilesPanel/MultipleFilesUpdated", kSingle) \
  X(MultipleFoldersUpdated, u"$$$/FilesPanel/MultipleFoldersUpdated", kSingle) \
  X(MultipleItemsAdded, u"$$$/FilesPanel/MultipleItemsAdded", kSingle) \
  X(MultipleItemsRemoved, u"$$$/FilesPanel/MultipleItemsRemoved", kSingle) \
  X(MultipleItemsUpdated, u"$$$/FilesPanel/MultipleItemsUpdated", kSingle) \
  /* Item error summary */ \
  X(ErrorString_One, u"$$$/FilesPanel/ErrorString_One", kSingle) \
  X(ErrorString_Many, u"$$$/FilesPanel/ErrorString_Many", kSingle) \
  /* Preference page */ \
  X(ReleaseNotesLinkStr, u"$$$/FilesPanel/ReleaseNotesLinkStr", kSingle) \
  X(SyncVersionText, u"$$$/FilesPanel/SyncVersionText=Sync Version", kSingle) \
  /* Storage links */ \
  X(UpgradeStorageLinkText, u"$$$/FilesPanel/UpgradeStorageLinkText", kBulk) \
  X(UpgradeStorageLink, u"$$$/FilesPanel/UpgradeStorageLink", kBulk) \
  X(ManageStorageLink, u"$$$/FilesPanel/ManageStorageLink", kBulk) \
  X(Err_AboutToReachStorageLimit_Notification, u"$$$/FilesPanel/Err_AboutToReachStorageLimit_Notification", kSingle) \
  /* Singular forms and the engine-stopped status; a dictionary may lack them (mayBeMissing) */ \
  X(SecondText_One, u"$$$/FilesPanel/SecondText_One", kBulk) \
  X(MinuteText_One, u"$$$/FilesPanel/MinuteText_One", kBulk) \
  X(HourText_One, u"$$$/FilesPanel/HourText_One", kBulk) \
  X(StatusBarSyncingText_One, u"$$$/FilesPanel/StatusBarSyncingText_One", kBulk) \
  X(StatusBarSyncingTimeLeftText_One, u"$$$/FilesPanel/StatusBarSyncingTimeLeftText_One", kBulk) \
  X(SyncEngineStoppedStatusText, u"$$$/FilesPanel/SyncEngineStoppedStatusText", kBulk)

#define FILESPANEL_PREFERENCE_TEXTS(X) \
  X(PreferencesChooseCloudTitle, u"$$$/FilesPanel/PreferencesChooseCloudTitle", kBulk) \
  X(PreferencesChooseCloudDesc, u"$$$/FilesPanel/PreferencesChooseCloudDesc", kBulk) \
  X(PreferencesSettingsTitle, u"$$$/FilesPanel/PreferencesSettingsTitle", kBulk) \
  X(PreferencesSyncing, u"$$$/FilesPanel/PreferencesSyncing", kBulk) \
  X(PreferencesRadioButtonOn, u"$$$/FilesPanel/PreferencesRadioButtonOn", kBulk) \
  X(PreferencesRadioButtonOff, u"$$$/FilesPanel/PreferencesRadioButtonOff", kBulk) \
  X(PreferencesFolderLocation, u"$$$/FilesPanel/PreferencesFolderLocation", kBulk) \
  X(PreferencesChangeButtonWin, u"$$$/FilesPanel/PreferencesChangeButtonWin", kBulk) \
  X(PreferencesFileSyncOffDesc, u"$$$/FilesPanel/PreferencesFileSyncOffDesc", kBulk) \
  X(PreferencesTransferSpeed, u"$$$/FilesPanel/PreferencesTransferSpeed", kBulk) \
  X(PreferencesDownload, u"$$$/FilesPanel/PreferencesDownload", kBulk) \
  X(PreferencesUpload, u"$$$/FilesPanel/PreferencesUpload", kBulk) \
  X(PreferencesOption1, u"$$$/FilesPanel/PreferencesOption1", kBulk) \
  X(PreferencesOption2, u"$$$/FilesPanel/PreferencesOption2", kBulk) \
  X(PreferencesOption3, u"$$$/FilesPanel/PreferencesOption3", kBulk) \
  X(PreferencesOption4, u"$$$/FilesPanel/PreferencesOption4", kBulk) \
  X(PreferencesNotifyTitle, u"$$$/FilesPanel/PreferencesNotifyTitle", kBulk) \
  X(PreferencesNotifyArea, u"$$$/FilesPanel/PreferencesNotifyArea", kBulk) \
  /* Folder move alerts */ \
  X(DirectoryChangeConfirmationTitle, u"$$$/FilesPanel/DirectoryChangeConfirmationTitle", kBulk) \
  X(DirectoryChangeConfirmationText, u"$$$/FilesPanel/DirectoryChangeConfirmationText", kBulk) \
  X(DirectoryChangeConfirmationOK, u"$$$/FilesPanel/DirectoryChangeConfirmationOK", kBulk) \
  X(DirectoryChangeConfirmationCancel, u"$$$/FilesPanel/DirectoryChangeConfirmationCancel", kBulk) \
  X(DirectoryChanging, u"$$$/FilesPanel/DirectoryChanging", kBulk) \
  X(NetworkDriveErrorTitle, u"$$$/FilesPanel/NetworkDriveErrorTitle", kSingle) \
  X(NetworkDriveErrorText, u"$$$/FilesPanel/NetworkDriveErrorText", kSingle) \
  X(NetworkDriveErrorConfirmationText, u"$$$/FilesPanel/NetworkDriveErrorConfirmationText", kSingle) \
  X(FolderPickRefusedTitle, u"$$$/FilesPanel/FolderPickRefusedTitle", kSingle) \
  X(FolderPickNotAbsolute, u"$$$/FilesPanel/FolderPickNotAbsolute", kSingle) \
  X(FolderPickInsideSyncFolder, u"$$$/FilesPanel/FolderPickInsideSyncFolder", kSingle) \
  X(FolderPickSameAsCurrent, u"$$$/FilesPanel/FolderPickSameAsCurrent", kSingle)
// clang-format on

// clang-format off
enum class TextKey : int {
// Keeps the name of a row and drops the other two arguments, which it must still accept because
// the lists pass three to whatever macro they are given. The Title row becomes "Title,". The comma
// belongs to the macro, as the lists put nothing between their rows, and it also separates the
// last row from kCount.
#define FILESPANEL_TEXT_ENUM(name, key, request) name,
  // No enumerator has an explicit value, so the numbers run from 0 in list order: Title is 0,
  // OpenTYFolderButtonTextWin is 1, and the first preference text follows directly on the last
  // main one. The main list has to be expanded first, because textKeyInfo() treats every id below
  // kMainTextCount as a main row. Inserting or moving a row renumbers the ones after it, so code
  // should use the names and not rely on a number staying the same between builds. kCount, coming
  // last, equals the number of texts and is not itself a text.
  FILESPANEL_MAIN_TEXTS(FILESPANEL_TEXT_ENUM)
  FILESPANEL_PREFERENCE_TEXTS(FILESPANEL_TEXT_ENUM)
#undef FILESPANEL_TEXT_ENUM
  kCount
};
// clang-format on

enum KeyRequest : bool { kSingle = false, kBulk = true };

// One table row, holding what a list row says about a text. The macro below fills it by position,
// so the order of the members must match the order there. Exchanging `name` and `key` in one place
// only would still compile, as both have the same type, and the requests would then carry the
// wrong text. Both pointers refer to string literals, which live as long as the program, so a row
// owns nothing and can be copied freely.
struct TextKeyInfo {
  // Says which slot of LocalizedTextTable the loading loops fill with this row's text. It also
  // matches the row's place: row i of the main table has id i, and row i of the preference table
  // has id kMainTextCount + i. rowsInEnumOrder() in the source file checks this at compile time,
  // and textKeyInfo() depends on it when it indexes instead of searching.
  TextKey id;
  // The enumerator's spelling as text, u"Title" for TextKey::Title. It is made from the same macro
  // argument as `id`, so the two cannot drift apart. It plays no part in the requests, which carry
  // `key`.
  const char16_t* name;
  // Used unchanged both in the request and in the cache lookup, so an answer is found only if the
  // reply's "toLocalize" attribute repeats it exactly, upper and lower case and any default
  // included. For Title the lookup is for "$$$/FilesPanel/Title=Files"; an answer labelled
  // "$$$/FilesPanel/Title" would sit in the cache unused, and the text would be requested once
  // more on its own.
  const char16_t* key;
  // Decides whether bulkRequestKeys() includes the key. localizedText() does not look at it: it
  // tries the cache for every key and sends a request on a miss. A kBulk key that the bulk reply
  // left out is therefore still asked for singly. Changing the value of a row moves its key
  // between the shared request and one of its own, while the slot it fills stays the same.
  KeyRequest request;
};

// Builds one table entry from a row. The # turns the name into a string literal and ## joins the u
// prefix to it, since a plain narrow literal could not initialize a char16_t pointer. The Title
// row becomes TextKeyInfo{TextKey::Title, u"Title", u"$$$/FilesPanel/Title=Files", kBulk},
// followed by a comma, which is allowed after the last entry of an array as well.
#define FILESPANEL_TEXT_INFO(name, key, request) \
  TextKeyInfo{TextKey::name, u## #name, key, request},
// The array takes its length from the list, so no number has to be kept in step by hand. Its order
// is the order in which initLocalization() fills the texts, and therefore also the order of the
// single requests. If the bulk request brings nothing, each row here costs one request of its own.
// Being inline, the table is one object shared by all the sources that include this header.
inline constexpr TextKeyInfo kMainTextKeys[] = {FILESPANEL_MAIN_TEXTS(FILESPANEL_TEXT_INFO)};
// Positions start again at 0 here while the ids run on from the main list, so kMainTextCount has
// to be subtracted from an id before indexing. PreferencesChooseCloudTitle is entry 0 of this
// table, but its id equals kMainTextCount. The kBulk keys of this table travel in the start-up
// request too, so their texts are normally in the cache before the preference page asks for them.
inline constexpr TextKeyInfo kPreferenceTextKeys[] = {
    FILESPANEL_PREFERENCE_TEXTS(FILESPANEL_TEXT_INFO)};
#undef FILESPANEL_TEXT_INFO

// Besides being a length, this is the border between the two lists: smaller ids are main texts,
// and from this value on they are preference texts. With a main list of 3 rows, ids 0 to 2 would
// lie in the main table and id 3 would be entry 0 of the preference table.
inline constexpr size_t kMainTextCount = std::size(kMainTextKeys);
// The last valid id is kMainTextCount plus this value minus 1. textKeyInfo() does not test for
// that limit, whereas LocalizedTextTable compares each id with kTextCount.
inline constexpr size_t kPreferenceTextCount = std::size(kPreferenceTextKeys);
// Sets the number of slots in LocalizedTextTable and the bound its two functions test against. It
// is right only while the enumerators stay without explicit values, because kCount then comes out
// as the number of names before it.
inline constexpr size_t kTextCount = static_cast<size_t>(TextKey::kCount);
// Compares the two tables with the enum, which are expanded separately from the same lists. A list
// added to the enum but not to a table, or the reverse, stops the build here instead of leaving
// slots that no loading loop fills. Only the totals are compared; that the rows also stand in the
// right order is checked by rowsInEnumOrder().
static_assert(kMainTextCount + kPreferenceTextCount == kTextCount);

// Asked for in the bulk request although no text of the panel reads it.
inline constexpr const char16_t* kHomeFeedKey = u"$$$/FilesPanel/PreferencesHomeFeed=Home Feed";

// The texts this panel reads beyond the established keys, which an older dictionary does not
// hold; each has an established text to fall back on, so an empty answer is never shown.
constexpr bool mayBeMissing(TextKey id) {
  switch (id) {
    case TextKey::SecondText_One:
    case TextKey::MinuteText_One:
    case TextKey::HourText_One:
    case TextKey::StatusBarSyncingText_One:
    case TextKey::StatusBarSyncingTimeLeftText_One:
    case TextKey::SyncEngineStoppedStatusText:
      return true;
    default:
      return false;
  }
}

// The row of `id`, from either list.
const TextKeyInfo& textKeyInfo(TextKey id);

// The keys of the bulk request, in list order: every kBulk key of both lists, then kHomeFeedKey.
std::vector<std::u16string> bulkRequestKeys();

}  // namespace filespanel
