// The update check as the first step of the main window's creation: a build
// older than the manifest's lowest version shows the update window, and
// however that window ends, the window's set-up stops and the program ends.
// (The test program carries no version record: it runs as "0.0.0".)

#include "support/MainWindowFixture.h"
#include "update/FormUpdate.h"

#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

#include <algorithm>

#include <fstream>
#include <sstream>

namespace nimbral::test {
namespace {

class TCheckForUpdateTest : public TMainWindowFixture {
protected:
    void TearDown() override
    {
        ClearTerminationRequest();
        TMainWindowFixture::TearDown();
    }

    void Announce(const std::string& MinVersion)
    {
        Content.Answer(200, R"({"version":"1.2.0","min_version":")" + MinVersion +
                                R"(","url":"http://127.0.0.1:1/p.zip","notes":"첫 줄\n둘째 줄",)"
                                R"("released_at":"2024-05-01"})");
    }

    static TfrmUpdate* OpenUpdateWindow()
    {
        for (wxWindow* W : wxTopLevelWindows) {
            if (auto* Form = dynamic_cast<TfrmUpdate*>(W); Form != nullptr && Form->IsModal())
                return Form;
        }
        return nullptr;
    }

    // The main window, still inside its creation while the check runs.
    static TfrmMain* MainWindow()
    {
        for (wxWindow* W : wxTopLevelWindows) {
            if (auto* Form = dynamic_cast<TfrmMain*>(W))
                return Form;
        }
        return nullptr;
    }

    // A second start's activation, as the system delivers it: to the
    // window's procedure on Windows.
    static void DeliverActivation(TfrmMain& Main)
    {
#ifdef __WXMSW__
        ::SendMessageW(static_cast<HWND>(Main.GetHandle()), Main.FActivateMsg, 0, 0);
#else
        Main.HandleWindowMessage(Main.FActivateMsg);
#endif
    }
};

TEST_F(TCheckForUpdateTest, ClosingTheUpdateWindowEndsTheProgramBeforeAnySetUp)
{
    Announce("1.1.0");
    std::string VersionLine;
    std::string Notes;
    int ClosesAsked = 0;
    // Runs inside the update window's modal loop.
    wxTheApp->CallAfter([&] {
        TfrmUpdate* Update = OpenUpdateWindow();
        ASSERT_NE(Update, nullptr);
        VersionLine = Update->lblVersion->GetLabel().utf8_string();
        Notes = Update->memoNotes->GetValue().utf8_string();
        ++ClosesAsked;
        Update->Close();
    });
    TfrmMain& F = Open();
    EXPECT_EQ(ClosesAsked, 1);
    EXPECT_EQ(VersionLine, "새 버전: 1.2.0   (배포일: 2024-05-01)");
    EXPECT_EQ(Notes, "첫 줄\n둘째 줄");
    EXPECT_TRUE(TerminationRequested());
    EXPECT_EQ(F.FApiClient, nullptr);
    EXPECT_EQ(Browser, nullptr);
    EXPECT_EQ(F.GetTitle(), "");
    // The update window is gone with the check.
    EXPECT_EQ(OpenUpdateWindow(), nullptr);
    ASSERT_EQ(Content.Requests().size(), 1u);
    EXPECT_EQ(Content.Last().Path, "/client/version.json");
}

TEST_F(TCheckForUpdateTest, ASecondStartOrACloseDuringTheCheckLeavesTheWindowHiddenAndWhole)
{
    Announce("1.1.0");
    bool ShownDuringTheCheck = true;
    wxTheApp->CallAfter([&] {
        TfrmUpdate* Update = OpenUpdateWindow();
        TfrmMain* Main = MainWindow();
        ASSERT_NE(Update, nullptr);
        ASSERT_NE(Main, nullptr);
        ASSERT_NE(Main->FActivateMsg, 0u);
        DeliverActivation(*Main);
        // The system ending the user's session closes the first window.
        Main->Close(true);
        PumpFor(std::chrono::milliseconds(50));
        ShownDuringTheCheck = Main->IsShown();
        Update->Close();
    });
    TfrmMain& F = Open();
    EXPECT_FALSE(ShownDuringTheCheck);
    EXPECT_FALSE(F.IsShown());
    EXPECT_FALSE(F.IsBeingDeleted());
    EXPECT_NE(std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), &F), wxTopLevelWindows.end());
    // The program ends as after any update window: the entry point destroys
    // the window it made.
    EXPECT_TRUE(TerminationRequested());
    EXPECT_EQ(F.FApiClient, nullptr);
}

TEST_F(TCheckForUpdateTest, ABuildAtTheLowestVersionStartsWithoutAWindow)
{
    Announce("0.0.0");
    TDialogAnswers Dialogs;
    TfrmMain& F = Open();
    EXPECT_TRUE(Dialogs.Messages().empty());
    EXPECT_FALSE(TerminationRequested());
    EXPECT_NE(F.FApiClient, nullptr);
    EXPECT_NE(Browser, nullptr);
}

// The window reads the manifest with the key its creator hands it: a build
// with a key takes no unsigned manifest, however old the build.
TEST_F(TCheckForUpdateTest, WithAKeyAnUnsignedManifestLetsTheProgramStartAsUsual)
{
    Announce("1.1.0");
    std::ifstream In(NIMBRAL_DEVELOPMENT_PUBLIC_KEY);
    std::ostringstream Pem;
    Pem << In.rdbuf();
    TMainWindowSetup Setup = WindowSetup();
    Setup.UpdateKey = TUpdateKey(Pem.str());
    TDialogAnswers Dialogs;
    Form = new TfrmMain(std::move(Setup));
    EXPECT_TRUE(Dialogs.Messages().empty());
    EXPECT_FALSE(TerminationRequested());
    EXPECT_NE(Form->FApiClient, nullptr);
    EXPECT_NE(Browser, nullptr);
    ASSERT_EQ(Content.Requests().size(), 1u);
}

}  // namespace
}  // namespace nimbral::test
