// The sync error dialogs through the exported functions: shown once while shown, shown again
// after the UI restarts, and the user's restore, retry and turn-off answers carried out on the
// user's real sync folder.
#include <gtest/gtest.h>

#include <fstream>

#include "panel_ui_fixture.h"
#include "panelui/error_dialogs.h"

namespace filespanel {
namespace {

// Takes the sync error dialogs through their life: a failure report goes in, the panel sends
// ShowSyncErrorDialog, and the tests play the UI by delivering SyncErrorDialogResponse. They build
// on the fixture's signed-in user with one public cloud and a real folder on disk. Outcomes are
// read from the messages the host recorded, from the panel's job, preference and dialog state, and
// from the file system. Calls to host.clear() separate what one step sent from what came before,
// so a count taken without one covers earlier steps too.
class SyncErrorDialogsTest : public PanelUiTest {
 protected:
  // Plays the engine reporting that the public cloud's job stopped. The folder on disk is not
  // touched, so a test that needs it really gone has to remove it as well.
  void reportFolderMissing() {
    EXPECT_EQ(host.deliver(u"sync.out.notify.job.status",
                           status(kPublic, u"stopped", u"local_folder_missing"))
                  .text,
              u"Success");
  }
  // The same instance id quits and starts again, as startUi() uses ui-1 by default. The host is
  // not cleared here, so dialogs sent before the restart still count unless the test clears them
  // first.
  void restartUi() {
    EXPECT_EQ(host.deliver(u"OnUIQuit", u"ui-1").text, u"Success");
    EXPECT_EQ(startUi(), u"Success");
  }
  // The parent of the sync folder, as the fixture recorded it for the cloud: the dialogs name the
  // place that holds the folder, not the folder itself.
  std::u16string location() { return home.u16(u"sync"); }
};

// A dialog counts as shown until an answer settles it. "Ok" is no such answer, so a repeated
// report stays silent, but a restarted UI has nothing on screen and must be told again.
TEST_F(SyncErrorDialogsTest, AMissingFolderIsShownOnceWhileShownAndAgainAfterTheUiRestarts) {
  reportFolderMissing();
  reportFolderMissing();
  auto sent = dialogs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
  const std::u16string& dialog = sent[0].data;
  EXPECT_EQ(valueOf(dialog, u"/data/errorType"), u"FolderMissing");
  EXPECT_EQ(valueOf(dialog, u"/data/header"), u"Tessary Files is missing");
  // Both placeholders of the fixture's text are filled in: "@#<name>@# was in @#<location>@#"
  // becomes "Tessary Files was in" followed by the parent folder's path.
  EXPECT_EQ(valueOf(dialog, u"/data/headerText"), u"Tessary Files was in " + location());
  // The fixture has no text for this key, and then the key itself is what reaches the UI.
  EXPECT_EQ(valueOf(dialog, u"/data/button3Text"), u"$$$/FilesPanel/Restore");
  // The UI hands the context back with its answer; respond() builds the same elements, so these
  // values are what ties an answer to its cloud and its failure.
  EXPECT_EQ(valueOf(dialog, u"/data/context/cloudId"), kPublic);
  EXPECT_EQ(valueOf(dialog, u"/data/context/reason"), u"LocalFolderMissing");
  EXPECT_EQ(valueOf(dialog, u"/data/context/name"), u"Tessary Files");
  EXPECT_EQ(valueOf(dialog, u"/data/context/location"), location());
  EXPECT_TRUE(host.hasLogContaining(u"Sending ShowFolderMissingDialog to UI"));

  // "Ok" only closes the dialog: it stays shown and recorded.
  EXPECT_EQ(respond(u"Ok", u"FolderMissing", u"LocalFolderMissing"), u"Success");
  reportFolderMissing();
  EXPECT_EQ(dialogs().size(), 1u);

  // Cleared so that the one dialog counted below can only come from the restart.
  host.clear();
  restartUi();
  sent = dialogs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(valueOf(sent[0].data, u"/data/context/reason"), u"LocalFolderMissing");
  EXPECT_TRUE(
      host.hasLogContaining(u"Showing FolderMissing Dialog after ui launch because "
                            u"previously it was shown when ui quitted"));
}

TEST_F(SyncErrorDialogsTest, RestoreBringsTheMissingFolderBackAndEndsTheDialog) {
  reportFolderMissing();
  // The report alone leaves the folder in place. Deleting it here is what lets the directory check
  // below prove that the answer created it again.
  std::filesystem::remove_all(syncFolder);
  host.clear();
  EXPECT_EQ(respond(u"restore", u"FolderMissing", u"LocalFolderMissing"), u"Success");
  EXPECT_TRUE(std::filesystem::is_directory(syncFolder));
  auto restarts = host.sentNamed(u"sync.in.request.job.restart");
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(valueOf(restarts[0].data, u"//action"), u"restorefiles");
  // Answered, so the UI's next start shows nothing and a new report shows the dialog again.
  restartUi();
  // The host was last cleared before the restore, so this also shows that the successful restore
  // raised no dialog of its own.
  EXPECT_TRUE(dialogs().empty());
  reportFolderMissing();
  EXPECT_EQ(dialogs().size(), 1u);
}

TEST_F(SyncErrorDialogsTest, ARestoreThatCannotCreateTheFolderFailsAndKeepsWhatIsInItsPlace) {
  reportFolderMissing();
  // A plain file then takes the folder's path, so no directory can be created there and the
  // restore has to fail without removing what it finds.
  std::filesystem::remove_all(syncFolder);
  { std::ofstream(syncFolder) << "the user's own file"; }
  host.clear();
  EXPECT_EQ(respond(u"restore", u"FolderMissing", u"LocalFolderMissing"), u"Failure");
  EXPECT_TRUE(
      host.hasLogContaining(u"Unable to restart the job because of folder creation failure"));
  // The folder comes first and the engine second: when the creation fails, no restart may go out.
  EXPECT_TRUE(host.sentNamed(u"sync.in.request.job.restart").empty());
  std::ifstream kept(syncFolder);
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "the user's own file");
  // The restore-failed dialog names only the location in its text.
  auto sent = dialogs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(valueOf(sent[0].data, u"/data/errorType"), u"FolderRestoreFailed");
  EXPECT_EQ(valueOf(sent[0].data, u"/data/header"), u"Tessary Files not restored");
  EXPECT_EQ(valueOf(sent[0].data, u"/data/headerText"), u"@#<name>@# stays out of " + location());
  // Not the reason that was answered, LocalFolderMissing, but one for the failed restore. A retry
  // from this dialog sends it back, and the retry test below expects a "restorefiles" restart for
  // it.
  EXPECT_EQ(valueOf(sent[0].data, u"/data/context/reason"), u"RestoreFailureForLocalFolderMissing");
}

TEST_F(SyncErrorDialogsTest, TurningSyncOffForgetsTheJobAndTheDialog) {
  // Puts a job on record, so that there is one to destroy and its absence afterwards means
  // something.
  jobs().setJobState(kPublic, kJobOn);
  reportFolderMissing();
  host.clear();
  EXPECT_EQ(respond(u"turnSyncOff", u"FolderMissing", u"LocalFolderMissing"), u"Success");
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.destroy").size(), 1u);
  EXPECT_FALSE(jobs().jobState(kPublic).has_value());
  EXPECT_EQ(preferences().syncPreference(kPublic), u"off");
  // Turning sync off ends the job but leaves the user's folder where it is.
  EXPECT_TRUE(std::filesystem::is_directory(syncFolder));
  restartUi();
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(SyncErrorDialogsTest, RetriesOfTheOtherDialogsAskTheEngineAgain) {
  struct Case {
    std::u16string errorType, reason, request, action;  // the request sent and its action
  } cases[] = {
      {u"FolderCreationFailed", u"JobCreationFailure", u"sync.in.request.job.create", u""},
      {u"FolderCreationFailed", u"AccessDeniedFailure", u"sync.in.request.job.restart",
       u"recommence"},
      {u"FolderRestoreFailed", u"RestoreFailureForLocalFolderMissing",
       u"sync.in.request.job.restart", u"restorefiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.errorType + u"/" + c.reason));
    // Each case starts with no known job, no folder and no recorded messages, so that nothing left
    // by the case before can meet its expectations.
    jobs().clear();
    std::filesystem::remove_all(syncFolder);
    host.clear();
    EXPECT_EQ(respond(u"retry", c.errorType, c.reason), u"Success");
    auto sent = host.sentNamed(c.request);
    ASSERT_EQ(sent.size(), 1u);
    // The create case has an empty action in the table, so the action is compared only for the
    // restarts.
    if (!c.action.empty()) {
      EXPECT_EQ(valueOf(sent[0].data, u"//action"), c.action);
    }
    // Nothing goes to the engine for a folder it could not use.
    EXPECT_TRUE(std::filesystem::is_directory(syncFolder));
  }
}

TEST_F(SyncErrorDialogsTest, AnswersThatDoNotParseFailAndChangeNothing) {
  reportFolderMissing();
  // The XML breaks off inside the type element. Though "restore" can be read from it, it must not
  // be acted on.
  EXPECT_EQ(host.deliver(u"SyncErrorDialogResponse", u"<xmldata><type>restore").text, u"Failure");
  EXPECT_EQ(host.deliver(u"SyncErrorDialogResponse", u"").text, u"Failure");
  // An answer for a cloud the user does not have turns nothing off and keeps nothing.
  EXPECT_EQ(host.deliver(u"SyncErrorDialogResponse",
                         u"<xmldata><type>turnSyncOff</type><context><cloudId>stranger</cloudId>"
                         u"<errorType>FolderMissing</errorType></context></xmldata>")
                .text,
            u"Failure");
  EXPECT_FALSE(preferences().hasCloudPreference(u"stranger"));
  // The dialog reported at the start is still on record, so none of the refused answers ended it.
  EXPECT_TRUE(
      features().errorDialogs.records().isShown(SyncErrorDialogKind::kFolderMissing, kPublic));
}

TEST_F(SyncErrorDialogsTest, TheCleanUpDialogNamesTheFolderLeftBehind) {
  // Called directly on the reports, without an engine status. The angle brackets in the path would
  // break the dialog's XML if they were not escaped.
  features().folderLinks.reports->showCleanUpFailedAfterMove(u"/old/<Tessary> Files");
  auto sent = dialogs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(valueOf(sent[0].data, u"/data/errorType"), u"CleanUpFailed");
  // A name holding markup travels as text.
  EXPECT_EQ(valueOf(sent[0].data, u"/data/headerText"), u"Remove /old/<Tessary> Files yourself");
  EXPECT_EQ(valueOf(sent[0].data, u"/data/button4Text"), u"$$$/FilesPanel/SyncErr_Ok");
  // It is no shown dialog: a second one goes out too.
  features().folderLinks.reports->showCleanUpFailedAfterMove(u"/old/Tessary Files");
  // The host was not cleared, so two means one dialog from each call; the once-while-shown rule of
  // the missing folder would have left it at one.
  EXPECT_EQ(dialogs().size(), 2u);
}

}  // namespace
}  // namespace filespanel
