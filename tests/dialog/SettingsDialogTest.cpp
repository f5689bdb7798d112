// The settings dialog driven in-process: its handlers run inside its own modal loop, on
// real widgets under the test's X server, with the real plug-ins and real movies.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGlyphRun>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "Clips.h"
#include "afxres.h"
#include "controls.h"
#include "app/OrvaneMovieScreenSaverApp.h"
#include "dialog/AboutDlg.h"
#include "dialog/OrvaneMovieScreenSaverDlg.h"
#include "libloaderapi.h"
#include "processenv.h"
#include "uitext.h"

// XInitThreads has to precede every other Xlib call in the process, which is why main calls it
// first.
extern "C" int XInitThreads();  // Xlib, without its macros

// The application object that the dialog reads on open and writes on OK; SetUp resets the fields
// that the tests touch.
COrvaneMovieScreenSaverApp theApp;

namespace fs = std::filesystem;

// Reaches the dialog's handlers and members.
class SettingsDialogDriver {
 public:
  // Holds a reference only, so the dialog must outlive the driver; RunDialog keeps both within one
  // scope.
  explicit SettingsDialogDriver(COrvaneMovieScreenSaverDlg& d) : dlg(d) {}
  COrvaneMovieScreenSaverDlg& dlg;

  CListBox& movies() { return dlg.m_lstMovies; }
  CListCtrl& methods() { return dlg.m_lstMethods; }
  CWndDraw& preview() { return dlg.m_wndPreview; }
  // Goes through the same WM_COMMAND/BN_CLICKED path as a real click and runs the handler
  // synchronously.
  void Click(int id) { dlg.SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), 0); }
  void SetSpeedText(const wchar_t* text) {
    static_cast<QLineEdit*>(dlg.GetDlgItem(IDC_SPEED)->GetWidget())->setText(QString::fromWCharArray(text));
  }
  QLineEdit* SpeedEdit() { return static_cast<QLineEdit*>(dlg.GetDlgItem(IDC_SPEED)->GetWidget()); }
  // Builds a drop handle from the paths and sends WM_DROPFILES to the movie list, as a drag from a
  // file manager would; the vector keeps the pointer array alive for the call.
  void Drop(std::initializer_list<const wchar_t*> paths) {
    std::vector<const wchar_t*> list(paths);
    HDROP drop = AfxCreateDropHandle(list.data(), static_cast<UINT>(list.size()));
    ::SendMessageW(movies().m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  }
  // Replaces the control's items with m0, m1 and so on directly, leaving theApp.m_movies as it is;
  // ResetContent also clears any selection.
  void Fill(int n) {
    movies().ResetContent();
    for (int i = 0; i < n; ++i) movies().AddString((L"m" + std::to_wstring(i)).c_str());
  }
  std::vector<std::wstring> Items() {
    std::vector<std::wstring> out;
    for (int i = 0; i < movies().GetCount(); ++i) {
      CString s;
      movies().GetText(i, s);
      out.push_back(s.str());
    }
    return out;
  }
  // GetSel returns a positive value for a selected item and a negative one on error, hence the > 0
  // test.
  std::set<int> Selection() {
    std::set<int> out;
    for (int i = 0; i < movies().GetCount(); ++i)
      if (movies().GetSel(i) > 0) out.insert(i);
    return out;
  }
  // False once OK or Cancel has closed the dialog, which lets RunDialog tell whether it still has
  // to end it.
  bool Open() const { return dlg.m_hWnd != nullptr && dlg.IsWindowVisible(); }
  void Restart() { dlg.OnBnClickedRestart(); }
  void SysCommand(UINT id) { dlg.SendMessage(WM_SYSCOMMAND, id, 0); }
  void Help() { dlg.OnBnClickedHelp(); }
};

namespace {

// Lets the loop run for a while (movies decode, windows paint).
void Pump(int ms) {
  // Processes events in slices of at most 10 ms until the time is up, so that decoding and
  // painting go on while the test waits.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the dialog; body runs inside its modal loop and ends it (OK or Cancel).
INT_PTR RunDialog(const std::function<void(SettingsDialogDriver&)>& body) {
  COrvaneMovieScreenSaverDlg dlg(nullptr);
  // A zero-delay timer fires only once DoModal's event loop is running, so body sees a fully
  // created dialog; cancelling afterwards lets DoModal return even if body closed nothing.
  QTimer::singleShot(0, [&] {
    SettingsDialogDriver d(dlg);
    body(d);
    if (d.Open()) d.Click(IDCANCEL);
  });
  return dlg.DoModal();
}

// Answers every message box that appears, keeping its text.
class MessageBoxAnswerer {
 public:
  // Polls every 20 ms for the active modal widget. A message box runs a loop of its own, in which
  // this timer still fires, so the answerer must exist before the box opens.
  MessageBoxAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdWString());
        titles.push_back(box->windowTitle().toStdWString());
        focusWasOnEdit.push_back(false);
        box->accept();
      }
    });
    timer_.start();
  }
  std::vector<std::wstring> texts;
  std::vector<std::wstring> titles;
  std::vector<bool> focusWasOnEdit;

 private:
  QTimer timer_;
};

// The suite fixture builds a temporary folder laid out like an installation. It holds a link named
// as the program pointing at this test binary, the ovfx link to the plug-ins and the INI path, so
// that the application finds its plug-ins and settings beside "the program".
class SettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps parallel test processes apart.
    folder_ = fs::temp_directory_path() / ("ov-dialog-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), folder_ / "OrvaneMovieScreenSaver");
    fs::create_directory_symlink(OV_PLUGIN_DIR, folder_ / "ovfx");
    SetModuleFileNameForTesting((folder_ / "OrvaneMovieScreenSaver").wstring().c_str());
    const std::wstring ini = (folder_ / "OrvaneMovieScreenSaver.ini").wstring();
    // The profile name is kept as a raw pointer, so it needs a buffer that outlives this local
    // string.
    auto* name = static_cast<wchar_t*>(std::malloc((ini.size() + 1) * sizeof(wchar_t)));
    std::wcscpy(name, ini.c_str());
    theApp.m_pszProfileName = name;
    theApp.m_nRunMode = MODE_SETTINGS;
    // The preview is allowed to play, since the status for unavailable playback is chosen only
    // when this flag is false.
    theApp.m_bVmr9Available = true;
    theApp.LoadPlugins();
  }
  static void TearDownTestSuite() {
    // Plug-ins are freed before the folder that holds the link to them is removed.
    theApp.FreePlugins();
    SetModuleFileNameForTesting(nullptr);
    fs::remove_all(folder_);
  }
  void SetUp() override {
    // Every test indexes plug-ins 0 and 1, so exactly the build's two grid plug-ins must load.
    ASSERT_EQ(theApp.m_plugins.size(), 2u) << "the grid plug-ins of the build";
    for (PluginRecord& r : theApp.m_plugins) r.bEnabled = TRUE;
    theApp.m_movies.clear();
    theApp.m_bContinue = FALSE;
    theApp.m_bMute = TRUE;
    theApp.m_bShuffle = FALSE;
    theApp.m_nPixelPerSec = 100;
    theApp.m_strInitialDir.Empty();
    theApp.m_strCurrentFileName.Empty();
    theApp.m_llPos = 0;
    // The play and method orders are rebuilt so that they match the reset list and flags.
    theApp.BuildPlayOrder();
    theApp.BuildMethodOrder();
  }
  static fs::path folder_;
};
fs::path SettingsDialogTest::folder_;

TEST_F(SettingsDialogTest, OpensWithTheStoredListOptionsAndMethods) {
  // Duplicates and mixed states are kept in the list as they are; the checks after OK show that
  // every state is reset.
  theApp.m_movies = {{L"/v/b.mp4", MOVIE_FAILED}, {L"/v/a.mp4", MOVIE_OPENED}, {L"/v/b.mp4", MOVIE_UNTRIED}};
  theApp.m_bShuffle = TRUE;
  theApp.m_nPixelPerSec = 250;
  theApp.m_plugins[1].bEnabled = FALSE;
  const INT_PTR result = RunDialog([](SettingsDialogDriver& d) {
    EXPECT_EQ(d.Items(), (std::vector<std::wstring>{L"/v/b.mp4", L"/v/a.mp4", L"/v/b.mp4"}));
    EXPECT_EQ(::SendMessageW(d.dlg.GetDlgItem(IDC_SHUFFLE)->m_hWnd, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(d.dlg.GetDlgItem(IDC_MUTE)->m_hWnd, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(d.dlg.GetDlgItem(IDC_CONTINUE)->m_hWnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(d.SpeedEdit()->text(), QStringLiteral("250"));
    ASSERT_EQ(d.methods().GetItemCount(), 2);
    EXPECT_EQ(d.methods().GetItemText(0, 0), theApp.m_plugins[0].strName);
    EXPECT_TRUE(d.methods().GetCheck(0));
    EXPECT_FALSE(d.methods().GetCheck(1));
    // The extent is widened to fit the paths, so a list with items has a positive one.
    EXPECT_GT(d.movies().GetHorizontalExtent(), 0);
    // Every control of the template is there, the preview frame hidden.
    for (int id : {IDOK, IDCANCEL, IDC_HELP_BUTTON, IDC_MOVIE_LIST, IDC_ADD, IDC_DELETE, IDC_DELETE_ALL, IDC_UP, IDC_DOWN,
                   IDC_SHUFFLE, IDC_CONTINUE, IDC_MUTE, IDC_SPEED, IDC_METHOD_LIST, IDC_CHECK_ALL, IDC_UNCHECK_ALL,
                   IDC_RESTART}) {
      ASSERT_NE(d.dlg.GetDlgItem(id), nullptr) << id;
      EXPECT_TRUE(d.dlg.GetDlgItem(id)->IsWindowVisible()) << id;
    }
    EXPECT_FALSE(d.dlg.GetDlgItem(IDC_PREVIEW_FRAME)->IsWindowVisible());
    // The preview lies over the frame's rectangle.
    CRect frame, preview;
    d.dlg.GetDlgItem(IDC_PREVIEW_FRAME)->GetWindowRect(&frame);
    d.preview().GetWindowRect(&preview);
    EXPECT_EQ(frame, preview);
    EXPECT_TRUE(d.preview().IsWindowVisible());
    // The About item ends the system menu.
    CMenu* menu = d.dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->GetMenuItemCount(), 2u);
    EXPECT_EQ(menu->Items().back().id, static_cast<UINT>(IDM_ABOUTBOX));
    // Items() holds the menu's own text, compared here in Japanese whatever the UI language; the
    // translated text as shown is checked in ShowsEveryTextInTheUsersLanguage.
    EXPECT_EQ(menu->Items().back().text, L"バージョン情報 OrvaneMovieScreenSaver(&A)...");
    EXPECT_TRUE(menu->Items()[menu->GetMenuItemCount() - 2].flags & MF_SEPARATOR);
    d.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // OK without changes: same paths, every state reset, a fresh play order.
  ASSERT_EQ(theApp.m_movies.size(), 3u);
  EXPECT_EQ(theApp.m_movies[0].path, L"/v/b.mp4");
  for (const MovieEntry& e : theApp.m_movies) EXPECT_EQ(e.state, MOVIE_UNTRIED);
  EXPECT_EQ(theApp.m_playOrder.size(), 3u);
  EXPECT_EQ(theApp.m_nPixelPerSec, 250u);
  EXPECT_FALSE(theApp.m_plugins[1].bEnabled);
}

TEST_F(SettingsDialogTest, DeleteUpAndDownMoveTheSelection) {
  struct Case {
    const char* name;
    int button;
    std::set<int> select;
    std::vector<std::wstring> items;
    std::set<int> selectedAfter;
  };
  // Each case selects items in m0..m5, clicks one button and gives the expected items and
  // selection. In "delete 2 and 4", m2 and m4 go and the selection moves to index 3 (m5), the item
  // after the last one deleted. With nothing after it, as in "delete through the end", no item is
  // selected. If any selected item is at the edge it is moving toward, nothing moves at all. A
  // contiguous block moves as one.
  const Case cases[] = {
      {"delete 2 and 4", IDC_DELETE, {2, 4}, {L"m0", L"m1", L"m3", L"m5"}, {3}},
      {"delete through the end", IDC_DELETE, {4, 5}, {L"m0", L"m1", L"m2", L"m3"}, {}},
      {"delete nothing selected", IDC_DELETE, {}, {L"m0", L"m1", L"m2", L"m3", L"m4", L"m5"}, {}},
      {"up 1 and 3", IDC_UP, {1, 3}, {L"m1", L"m0", L"m3", L"m2", L"m4", L"m5"}, {0, 2}},
      {"up block at the top", IDC_UP, {0, 2}, {L"m0", L"m1", L"m2", L"m3", L"m4", L"m5"}, {0, 2}},
      {"down 1 and 3", IDC_DOWN, {1, 3}, {L"m0", L"m2", L"m1", L"m4", L"m3", L"m5"}, {2, 4}},
      {"down block at the bottom", IDC_DOWN, {3, 5}, {L"m0", L"m1", L"m2", L"m3", L"m4", L"m5"}, {3, 5}},
      {"down a contiguous block", IDC_DOWN, {1, 2}, {L"m0", L"m3", L"m1", L"m2", L"m4", L"m5"}, {2, 3}},
  };
  // All cases run in one dialog; Fill resets the items and the selection before each.
  RunDialog([&](SettingsDialogDriver& d) {
    for (const Case& c : cases) {
      d.Fill(6);
      for (int i : c.select) d.movies().SetSel(i, TRUE);
      d.Click(c.button);
      EXPECT_EQ(d.Items(), c.items) << c.name;
      EXPECT_EQ(d.Selection(), c.selectedAfter) << c.name;
    }
  });
}

TEST_F(SettingsDialogTest, DeleteAllKeepsTheExtentAndDropsKeepDuplicates) {
  const std::wstring longPath = L"/movies/" + std::wstring(200, L'x') + L".mp4";
  const INT_PTR result = RunDialog([&](SettingsDialogDriver& d) {
    // A drop appends, duplicates included, and sets the initial folder from the dropped paths,
    // with a trailing slash.
    d.Drop({longPath.c_str(), L"/other/b.mkv"});
    d.Drop({L"/other/b.mkv"});
    EXPECT_EQ(d.Items(), (std::vector<std::wstring>{longPath, L"/other/b.mkv", L"/other/b.mkv"}));
    EXPECT_EQ(theApp.m_strInitialDir, L"/other/");
    const int extent = d.movies().GetHorizontalExtent();
    // The 200-character path makes the list wider than 600 pixels.
    EXPECT_GT(extent, 600);
    d.Click(IDC_DELETE_ALL);
    EXPECT_EQ(d.movies().GetCount(), 0);
    // Delete All empties the list but leaves the horizontal extent where it was.
    EXPECT_EQ(d.movies().GetHorizontalExtent(), extent);
    d.Click(IDC_DELETE_ALL);  // an empty list: nothing happens
    // A duplicate within a single drop is kept too; the initial folder becomes /a/.
    d.Drop({L"/a/c.avi", L"/a/c.avi"});
    d.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(theApp.m_movies.size(), 2u);
  EXPECT_EQ(theApp.m_movies[0].path, theApp.m_movies[1].path);
  EXPECT_EQ(theApp.m_strInitialDir, L"/a/");
}

TEST_F(SettingsDialogTest, SpeedTextFollowsTheUnsignedScanRules) {
  struct Case {
    const wchar_t* text;
    bool accepted;
    UINT value;
  };
  // Parsed like an unsigned scan: leading spaces are skipped, digits are read up to the first
  // other character ("12abc" gives 12) and "-1" wraps to 4294967295. Empty text, text with no
  // digits and a lone sign are rejected.
  const Case cases[] = {
      {L"0", true, 0},         {L"12abc", true, 12}, {L"  7", true, 7},  {L"-1", true, 4294967295u},
      {L"4294967295", true, 4294967295u}, {L"", false, 0}, {L"abc", false, 0}, {L"+", false, 0},
  };
  for (const Case& c : cases) {
    // The loop runs inside one test, so SetUp is called per case to put the speed back to 100 and
    // clear the other fields.
    SetUp();
    // Created before the dialog, so the box that a rejected text raises during OK is answered
    // instead of blocking Click.
    MessageBoxAnswerer boxes;
    bool stayedOpen = false;
    bool editFocused = false;
    bool wholeTextSelected = false;
    const INT_PTR result = RunDialog([&](SettingsDialogDriver& d) {
      d.SetSpeedText(c.text);
      d.Click(IDOK);
      // Read inside the body before RunDialog's own Cancel. On a rejected text the dialog is still
      // open here, so that Cancel gives IDCANCEL.
      stayedOpen = d.Open();
      editFocused = d.SpeedEdit()->window()->focusWidget() == d.SpeedEdit();
      wholeTextSelected = d.SpeedEdit()->selectedText() == d.SpeedEdit()->text();
    });
    // Every case text is ASCII, so each wide character narrows to one char for the failure
    // messages.
    const std::string name(c.text, c.text + std::wcslen(c.text));
    if (c.accepted) {
      EXPECT_EQ(result, IDOK) << name;
      EXPECT_EQ(theApp.m_nPixelPerSec, c.value) << name;
      EXPECT_TRUE(boxes.texts.empty()) << name;
    } else {
      EXPECT_TRUE(stayedOpen) << name;
      EXPECT_EQ(result, IDCANCEL) << name;
      EXPECT_EQ(theApp.m_nPixelPerSec, 100u) << name;
      ASSERT_FALSE(boxes.texts.empty()) << name;
      EXPECT_EQ(boxes.texts.front(), L"Please enter a positive integer.") << name;
      EXPECT_EQ(boxes.titles.front(), L"OrvaneMovieScreenSaver") << name;
      EXPECT_TRUE(editFocused) << name;
      EXPECT_TRUE(wholeTextSelected) << name;
    }
  }
}

// Ticks made in the dialog and then cancelled must leave the flags and the method order as they
// were before opening.
TEST_F(SettingsDialogTest, TickAllThenCancelChangesNothing) {
  theApp.m_plugins[0].bEnabled = FALSE;
  theApp.BuildMethodOrder();
  const std::vector<int> order = theApp.m_methodOrder;
  const INT_PTR result = RunDialog([](SettingsDialogDriver& d) {
    d.Click(IDC_CHECK_ALL);
    EXPECT_TRUE(d.methods().GetCheck(0));
    EXPECT_TRUE(d.methods().GetCheck(1));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(theApp.m_plugins[0].bEnabled);
  EXPECT_TRUE(theApp.m_plugins[1].bEnabled);
  EXPECT_EQ(theApp.m_methodOrder, order);
}

// Grabs the screen area under the window's rectangle, so the window must be on top and
// unobstructed.
QImage Grab(CWnd& wnd) {
  CRect r;
  wnd.GetWindowRect(&r);
  return QGuiApplication::primaryScreen()->grabWindow(0, r.left, r.top, r.Width(), r.Height()).toImage();
}

// Any pixel brighter than grey level 200 counts as status text drawn on the dark preview.
bool HasBrightPixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 200) return true;
  return false;
}

TEST_F(SettingsDialogTest, UntickAllThenRestartShowsTheNoMethodText) {
  theApp.m_movies = {{ClipPathW("h264_silent.mp4"), MOVIE_UNTRIED}};
  theApp.BuildPlayOrder();
  RunDialog([](SettingsDialogDriver& d) {
    // Gives the preview time to open the clip, so that it has a seeking interface by the time of
    // the check.
    Pump(800);
    EXPECT_TRUE(d.preview().m_player.m_pSeeking) << "the preview plays the movie";
    d.Click(IDC_UNCHECK_ALL);
    // Unticking all changes only the controls; the flags are committed by Restart.
    EXPECT_TRUE(theApp.m_plugins[0].bEnabled) << "nothing committed before the restart";
    d.Click(IDC_RESTART);
    Pump(300);
    EXPECT_FALSE(theApp.m_plugins[0].bEnabled);
    EXPECT_FALSE(theApp.m_plugins[1].bEnabled);
    EXPECT_TRUE(theApp.m_methodOrder.empty());
    EXPECT_FALSE(d.preview().m_player.m_pSeeking) << "nothing plays";
    const QImage noMethod = Grab(d.preview());
    EXPECT_TRUE(HasBrightPixels(noMethod)) << "a status text";
    // An empty list instead gives another text.
    d.Click(IDC_CHECK_ALL);
    d.Click(IDC_DELETE_ALL);
    d.Click(IDC_RESTART);
    Pump(300);
    const QImage emptyList = Grab(d.preview());
    EXPECT_TRUE(HasBrightPixels(emptyList));
    // The empty-list status text must draw differently from the no-method one.
    EXPECT_NE(noMethod, emptyList);
  });
}

TEST_F(SettingsDialogTest, RestartWithContinueResumesTheSameMovie) {
  theApp.m_movies = {{ClipPathW("h264_sound.mp4"), MOVIE_UNTRIED}, {ClipPathW("vp9_silent.webm"), MOVIE_UNTRIED}};
  theApp.BuildPlayOrder();
  RunDialog([](SettingsDialogDriver& d) {
    ::SendMessageW(d.dlg.GetDlgItem(IDC_CONTINUE)->m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    Pump(1200);
    ASSERT_TRUE(d.preview().m_player.m_pSeeking);
    const CString playing = theApp.m_strCurrentFileName;
    EXPECT_EQ(playing, ClipPathW("h264_sound.mp4"));
    d.Restart();
    EXPECT_TRUE(theApp.m_bContinue);
    EXPECT_GT(theApp.m_llPos, 0) << "the position reached";
    EXPECT_EQ(theApp.m_strCurrentFileName, playing);
    ASSERT_TRUE(d.preview().m_player.m_pSeeking);
    LONGLONG now = 0;
    d.preview().m_player.m_pSeeking->GetPositions(&now, nullptr);
    // Allows the resumed position to lie up to 2000000 below the stored one.
    EXPECT_GE(now + 2000000, theApp.m_llPos) << "resumed near the stored position";
    EXPECT_EQ(theApp.m_strCurrentFileName, playing);
  });
}

// The preview plays a movie whose name the INI file cannot hold (a line break in it): at the
// end neither its name nor its position is stored, so the stored resume point stays whole.
TEST_F(SettingsDialogTest, ANameTheIniCannotHoldLeavesTheStoredResumePointWhole) {
  // A link whose name holds a line break, pointing at a real clip, so that the preview can play
  // it.
  const fs::path linked = folder_ / "line\nbreak.mp4";
  fs::create_symlink(ClipPath("h264_sound.mp4"), linked);
  const fs::path ini = folder_ / "OrvaneMovieScreenSaver.ini";
  const std::string stored = "[Ver1]\nCurrentFileName=/m/before.mp4\nPos=777\n";
  // Seeds a resume point; after the dialog ends, the file must match byte for byte.
  std::ofstream(ini, std::ios::binary) << stored;
  theApp.m_movies = {{CString(linked.wstring()), MOVIE_UNTRIED}};
  theApp.BuildPlayOrder();
  RunDialog([](SettingsDialogDriver& d) {
    Pump(1000);
    EXPECT_TRUE(d.preview().m_player.m_pSeeking) << "the movie plays";
  });
  std::ifstream in(ini, std::ios::binary);
  EXPECT_EQ(stored, std::string(std::istreambuf_iterator<char>(in), {}));
  // Removes the link and the INI so that later tests start without them.
  fs::remove(linked);
  fs::remove(ini);
}

TEST_F(SettingsDialogTest, AboutBoxShowsTheProgramVersion) {
  RunDialog([](SettingsDialogDriver& d) {
    std::wstring version;
    // Queued before the About box opens. The box runs a nested modal loop in which the timer
    // fires, reads the version and closes the box, and only then does SysCommand return.
    QTimer::singleShot(0, [&] {
      auto* about = dynamic_cast<CAboutDlg*>(CDialog::GetActiveModal());
      ASSERT_NE(about, nullptr);
      version = GetControlText(about->GetDlgItem(IDC_VERSION)->m_hWnd).str();
      about->SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), 0);
    });
    d.SysCommand(IDM_ABOUTBOX);
    EXPECT_EQ(version, L"Version 1.00.0000.0000");
    EXPECT_TRUE(d.Open());
  });
}

// Every static text, button and check box of a dialog shows its whole text inside its control,
// with room between a button's text and its frame; the dialog is kept as a screenshot.
void ExpectTextsFit(CDialog& dlg, const char* shot) {
  // A label's room is its contents rectangle; a check box's or push button's room is the style's
  // contents rectangle. A button's text must also leave the style's button margin. Widgets of
  // other kinds get no text and are skipped.
  QWidget* window = dlg.GetWidget();
  ASSERT_NE(window, nullptr);
  int texts = 0;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QFontMetrics metrics = w->fontMetrics();
    QStyleOptionButton option;
    option.initFrom(w);
    QString text;
    QRect room;
    int margin = 0;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text();
      room = label->contentsRect();
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
      text = option.text = box->text();
      room = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      text = option.text = button->text();
      room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
      margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, w);
    }
    if (text.isEmpty()) continue;
    ++texts;
    SCOPED_TRACE(text.toStdString());
    EXPECT_LE(metrics.horizontalAdvance(text) + margin, room.width());
    EXPECT_LE(metrics.height(), room.height());
  }
  EXPECT_GT(texts, 0);
  // dialog_settings.png in Japanese, dialog_settings_en.png in English.
  std::string name = shot;
  if (UiLanguage() != "ja") name.insert(name.rfind('.'), "_" + UiLanguage());
  // The screenshot folder is created on first use.
  fs::create_directories(OV_SHOT_DIR);
  EXPECT_TRUE(window->grab().save(QString::fromStdString((fs::path(OV_SHOT_DIR) / name).string())));
}

TEST_F(SettingsDialogTest, EveryTextFitsItsControlInBothDialogs) {
  RunDialog([](SettingsDialogDriver& d) {
    // Lets the layout settle before sizes are measured.
    Pump(100);
    ExpectTextsFit(d.dlg, "dialog_settings.png");
    bool aboutSeen = false;
    QTimer::singleShot(0, [&] {
      auto* about = CDialog::GetActiveModal();
      ASSERT_NE(about, &d.dlg);
      aboutSeen = true;
      Pump(100);
      ExpectTextsFit(*about, "dialog_about.png");
      about->SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), 0);
    });
    d.SysCommand(IDM_ABOUTBOX);
    EXPECT_TRUE(aboutSeen);
  });
}

// ---- the user's language ------------------------------------------------------------------------

// A text in the two languages the program speaks.
struct Texts {
  const wchar_t* ja;
  const wchar_t* en;
  // Only exactly "ja" picks the Japanese text; every other language gets the English one.
  std::wstring In(const std::string& language) const { return language == "ja" ? ja : en; }
};

// Every text of a dialog's labels, buttons and check boxes, sorted.
std::multiset<std::wstring> ControlTexts(CDialog& dlg) {
  std::multiset<std::wstring> out;
  // A QAbstractButton covers both push buttons and check boxes; a multiset keeps a text that
  // appears on more than one control.
  for (QWidget* w : dlg.GetWidget()->findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (!text.isEmpty()) out.insert(text.toStdWString());
  }
  return out;
}

// The status text as the drawing window draws it: white on black in the context's default font,
// centred, broken into lines at its width.
QImage StatusRendering(QSize size, const std::wstring& text) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  QFont font = QApplication::font();
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                   QString::fromStdWString(text));
  return image;
}

// Pixels that differ clearly between two images of the same size.
int Differences(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64) ++n;
  return n;
}

// Under a Japanese locale every text is the program's own, byte for byte; under any other one
// every text is English. The names stored for the display methods are their own in both.
TEST_F(SettingsDialogTest, ShowsEveryTextInTheUsersLanguage) {
  const std::string language = UiLanguage();
  const char* lang = std::getenv("LANG");
  SCOPED_TRACE("LANG=" + std::string(lang ? lang : "(unset)") + ", language " + language);
  // LANG, as set in main, decides the language: ja_JP.UTF-8 gives "ja", while en_US.UTF-8 or an
  // unset LANG gives "en".
  const std::string expected = lang && std::string(lang).rfind("ja", 0) == 0 ? "ja" : "en";
  ASSERT_EQ(language, expected);

  const Texts settings[] = {
      {L"OK", L"OK"},
      {L"キャンセル", L"Cancel"},
      {L"ヘルプ", L"Help"},
      {L"ムービーファイルリスト（ドラッグアンドドロップ可）", L"Movie list (drop files here)"},
      {L"追加", L"Add"},
      {L"削除", L"Delete"},
      {L"全削除", L"Clear"},
      {L"↑", L"↑"},
      {L"↓", L"↓"},
      {L"シャッフル再生", L"Shuffle"},
      {L"前回の続き再生", L"Resume"},
      {L"無音再生", L"Mute"},
      {L"速度[ピクセル/秒]：", L"Speed (px/s):"},
      {L"表示方法リスト", L"Display methods"},
      {L"全チェック", L"All"},
      {L"全チェックはずし", L"None"},
      {L"プレビュー", L"Preview"},
      {L"再スタート", L"Restart"},
  };
  const Texts about[] = {
      {L"OrvaneMovieScreenSaver", L"OrvaneMovieScreenSaver"},
      {L"Copyright (C) Orvane. All rights reserved.", L"Copyright (C) Orvane. All rights reserved."},
      {L"OK", L"OK"},
      {L"Version 1.00.0000.0000", L"Version 1.00.0000.0000"},
  };
  const Texts aboutCaption{L"バージョン情報 OrvaneMovieScreenSaver", L"About OrvaneMovieScreenSaver"};
  const Texts methods[] = {{L"マルチ(9分割)", L"Grid (9 tiles)"}, {L"マルチ(64分割)", L"Grid (64 tiles)"}};
  const Texts systemMenu[] = {
      {L"移動(&M)", L"&Move"},
      {L"閉じる(&C)\tAlt+F4", L"&Close\tAlt+F4"},
      {L"バージョン情報 OrvaneMovieScreenSaver(&A)...", L"&About OrvaneMovieScreenSaver..."},
  };
  std::multiset<std::wstring> settingsTexts;
  // The expected multiset, built from the table in the running language.
  for (const Texts& t : settings) settingsTexts.insert(t.In(language));
  std::multiset<std::wstring> aboutTexts;
  for (const Texts& t : about) aboutTexts.insert(t.In(language));

  theApp.m_movies = {{ClipPathW("h264_silent.mp4"), MOVIE_UNTRIED}};
  theApp.BuildPlayOrder();
  RunDialog([&](SettingsDialogDriver& d) {
    EXPECT_EQ(d.dlg.GetWidget()->windowTitle().toStdWString(), L"OrvaneMovieScreenSaver");
    EXPECT_EQ(ControlTexts(d.dlg), settingsTexts);

    // The display methods: shown in the user's language, read back as the plug-ins' own names.
    auto* list = qobject_cast<QListWidget*>(d.dlg.GetDlgItem(IDC_METHOD_LIST)->GetWidget());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(list->item(i)->text().toStdWString(), methods[i].In(language));
      // The list shows the translated name, but the item text read back, like the name stored in
      // the application, stays the plug-in's own.
      EXPECT_EQ(d.methods().GetItemText(i, 0).str(), methods[i].ja);
      EXPECT_EQ(theApp.m_plugins[static_cast<std::size_t>(i)].strName.str(), methods[i].ja);
    }

    // A plug-in the catalogue does not know shows its own name, even one that reads like a
    // text of the program's.
    for (const wchar_t* own : {L"波紋(テスト)", L"Ripple", L"追加"}) EXPECT_EQ(UiMethodName(own).toStdWString(), own);

    // The system menu as it is shown.
    QTimer::singleShot(0, [&] {
      // Runs inside the popup's own loop, started by ShowSystemMenu below; closing the menu ends
      // that loop so the call returns.
      auto* menu = QApplication::activePopupWidget();
      ASSERT_NE(menu, nullptr);
      std::vector<std::wstring> items;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->text().toStdWString());
      ASSERT_EQ(items.size(), 3u);
      for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], systemMenu[i].In(language));
      menu->close();
    });
    d.dlg.ShowSystemMenu(CPoint(10, 10));

    // The About box: its caption read from the live dialog, and its texts.
    bool aboutSeen = false;
    QTimer::singleShot(0, [&] {
      auto* dlgAbout = CDialog::GetActiveModal();
      ASSERT_NE(dlgAbout, &d.dlg);
      aboutSeen = true;
      EXPECT_EQ(dlgAbout->GetWidget()->windowTitle().toStdWString(), aboutCaption.In(language));
      EXPECT_EQ(ControlTexts(*dlgAbout), aboutTexts);
      dlgAbout->SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), 0);
    });
    d.SysCommand(IDM_ABOUTBOX);
    EXPECT_TRUE(aboutSeen);

    // The file dialog's title and filter, and Qt's own texts in it (from Qt's catalogue of the
    // language): its labels, buttons and column headers as shown.
    SetFileDialogHookForTesting([](QFileDialog* dialog) {
      const bool ja = UiLanguage() == "ja";
      EXPECT_EQ(dialog->windowTitle().toStdWString(), ja ? L"ファイル選択" : L"Select Files");
      EXPECT_EQ(dialog->nameFilters(), QStringList{ja ? QStringLiteral("すべてのファイル (*.*) (*)")
                                                      : QStringLiteral("All Files (*.*) (*)")});
      std::set<std::wstring> shown;
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible()) shown.insert(label->text().toStdWString());
      for (const QAbstractButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible()) shown.insert(button->text().toStdWString());
      for (const QHeaderView* header : dialog->findChildren<QHeaderView*>()) {
        // The header's visibility is checked in the loop condition, so a hidden header adds
        // nothing.
        for (int i = 0; header->isVisible() && i < header->count(); ++i)
          shown.insert(header->model()->headerData(i, header->orientation()).toString().toStdWString());
      }
      const Texts qtTexts[] = {{L"アドレス:", L"Look in:"},     {L"ファイル名(&N):", L"File &name:"},
                               {L"ファイルの種類:", L"Files of type:"}, {L"開く(&O)", L"&Open"},
                               {L"キャンセル", L"Cancel"},        {L"名前", L"Name"},
                               {L"サイズ", L"Size"},               {L"更新日", L"Date Modified"}};
      for (const Texts& text : qtTexts) {
        EXPECT_TRUE(shown.count(text.In(UiLanguage()))) << QString::fromWCharArray(text.en).toStdString();
        // The other language's text must not appear either: 「キャンセル」 under English, or "Cancel"
        // under Japanese.
        EXPECT_FALSE(shown.count(text.In(ja ? "en" : "ja"))) << QString::fromWCharArray(text.en).toStdString();
      }
      dialog->reject();
    });
    d.Click(IDC_ADD);
    SetFileDialogHookForTesting(nullptr);

    // The status texts of the preview, read from its drawing: each state's text, and not the
    // other language's.
    const struct {
      std::function<void()> makeState;
      Texts text;
    } states[] = {
        {[&] { d.Drop({L"/nonexistent/a.mp4"}); }, {L"再生可能なムービーファイルがありません", L"No movie in the list can be played"}},
        {[&] { d.Click(IDC_UNCHECK_ALL); }, {L"有効な再生方法がありません", L"No display method is enabled"}},
        {[&] {
           d.Click(IDC_CHECK_ALL);
           d.Click(IDC_DELETE_ALL);
         },
         {L"ムービーファイルリストが空です", L"The movie list is empty"}},
        {[&] { theApp.m_bVmr9Available = false; }, {L"システムがVMR9に対応していません", L"Movie playback is not available on this system"}},
    };
    // Empties the list so that the first state's list holds only the unplayable file.
    d.Click(IDC_DELETE_ALL);
    for (const auto& state : states) {
      SCOPED_TRACE(QString::fromWCharArray(state.text.ja).toStdString());
      state.makeState();
      d.Click(IDC_RESTART);
      Pump(600);
      // Converted so that its format matches StatusRendering's images.
      const QImage shown = Grab(d.preview()).convertToFormat(QImage::Format_RGB32);
      const QImage expectedImage = StatusRendering(shown.size(), state.text.In(language));
      const QImage otherImage = StatusRendering(shown.size(), state.text.In(language == "ja" ? "en" : "ja"));
      // The number of pixels the expected text itself occupies; it must exceed 20 for the ratios
      // below to mean anything.
      const int textPixels = Differences(expectedImage, StatusRendering(shown.size(), L""));
      ASSERT_GT(textPixels, 20);
      // With textPixels at 1000, the screen may differ from the expected drawing in fewer than 50
      // pixels, but must differ from the other language's drawing in more than 250.
      EXPECT_LT(Differences(shown, expectedImage) * 20, textPixels) << "the text shown is the expected one";
      EXPECT_GT(Differences(shown, otherImage) * 4, textPixels) << "not the other language's";
    }
    // theApp is shared by later tests, so playback is made available again.
    theApp.m_bVmr9Available = true;
  });
}

// Every text of the dialog templates and the string table has its translation: in any language
// but Japanese, none of them shows a Japanese letter.
TEST_F(SettingsDialogTest, EveryTemplateAndStringTextIsTranslated) {
  // Collects both templates' captions and control texts plus three string resources, then passes
  // each through UiText.
  std::vector<const wchar_t*> texts;
  for (UINT id : {IDD_SETTINGS, IDD_ABOUTBOX}) {
    const DialogTemplate* t = FindDialogTemplate(id);
    ASSERT_NE(t, nullptr);
    texts.push_back(t->caption);
    for (int i = 0; i < t->controlCount; ++i) texts.push_back(t->controls[i].text);
  }
  const CString strings[] = {LoadStringResource(IDS_ABOUTBOX), LoadStringResource(AFX_IDS_APP_TITLE),
                             LoadStringResource(AFX_IDP_PARSE_UINT)};
  for (const CString& text : strings) texts.push_back(text.GetString());
  for (const wchar_t* text : texts) {
    const QString shown = UiText(text);
    SCOPED_TRACE(shown.toStdString());
    if (UiLanguage() == "ja") {
      EXPECT_EQ(shown, QString::fromWCharArray(text)) << "the program's own text";
    } else {
      EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](QChar c) {
        const char16_t u = c.unicode();
        // The Unicode ranges of hiragana and katakana, of the common CJK ideographs and of
        // halfwidth and fullwidth forms.
        return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
      })) << "a Japanese letter";
    }
  }
}

// A name in any script is drawn with the letters of a font that has them (the dialog's face has
// no Hangul): no character falls to the missing-glyph box.
TEST_F(SettingsDialogTest, NamesInAnyScriptAreDrawnWithFontsThatHaveTheirLetters) {
  const std::wstring name = L"/v/Café ünd 한국 日本 Ελληνικά Кириллица.mp4";
  theApp.m_movies = {{name.c_str(), MOVIE_UNTRIED}};
  RunDialog([&](SettingsDialogDriver& d) {
    auto* list = qobject_cast<QListWidget*>(d.dlg.GetDlgItem(IDC_MOVIE_LIST)->GetWidget());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    const QString shown = list->item(0)->text();
    EXPECT_EQ(shown.toStdWString(), name);
    QTextLayout layout(shown, list->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (quint32 index : run.glyphIndexes()) {
        ++glyphs;
        // Glyph index 0 is the missing-glyph (.notdef) entry in a font, so any zero means a
        // character the chosen face cannot draw.
        EXPECT_NE(index, 0u) << "a missing glyph in the face " << run.rawFont().familyName().toStdString();
      }
    }
    // Allows at most two fewer glyphs than UTF-16 units, so that no part of the text is dropped
    // from the layout.
    EXPECT_GE(glyphs, static_cast<int>(shown.size()) - 2);
  });
}

// Settings saved under one language and read under the other keep every display method's flag:
// the INI keys hold the plug-ins' own names, whatever the dialog shows. Run twice by the build's
// language-switch tests, first to write (OV_LANGUAGE_SWITCH=write) and then, in a process of the
// other language, to read the same file (=read). Each language writes its own pattern of ticks.
class LanguageSwitchTest : public SettingsDialogTest {};

// The two languages write opposite patterns, so the read phase can tell that the file came from
// the other language.
std::vector<BOOL> TicksWrittenIn(const std::string& language) {
  return language == "ja" ? std::vector<BOOL>{TRUE, FALSE} : std::vector<BOOL>{FALSE, TRUE};
}

TEST_F(LanguageSwitchTest, MethodFlagsWrittenInOneLanguageAreReadInTheOther) {
  const char* phase = std::getenv("OV_LANGUAGE_SWITCH");
  const char* file = std::getenv("OV_LANGUAGE_SWITCH_INI");
  ASSERT_TRUE(phase && file) << "set OV_LANGUAGE_SWITCH and OV_LANGUAGE_SWITCH_INI";
  const fs::path ini = folder_ / "OrvaneMovieScreenSaver.ini";
  if (std::string(phase) == "write") {
    const std::vector<BOOL> ticks = TicksWrittenIn(UiLanguage());
    const INT_PTR result = RunDialog([&](SettingsDialogDriver& d) {
      for (int i = 0; i < 2; ++i) d.methods().SetCheck(i, ticks[static_cast<std::size_t>(i)]);
      d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The INI is removed so that the file written holds only this save, then it is copied to the
    // path shared with the read phase.
    fs::remove(ini);
    theApp.SerializeSettings(TRUE);
    fs::copy_file(ini, file, fs::copy_options::overwrite_existing);
    return;
  }
  // Written in the other language.
  const std::vector<BOOL> ticks = TicksWrittenIn(UiLanguage() == "ja" ? "en" : "ja");
  // The shared file becomes this process's INI before the settings are read.
  fs::copy_file(file, ini, fs::copy_options::overwrite_existing);
  // The flags start as the opposite of what should be read, so a read that leaves them unchanged
  // fails.
  for (std::size_t i = 0; i < 2; ++i) theApp.m_plugins[i].bEnabled = !ticks[i];
  theApp.SerializeSettings(FALSE);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(theApp.m_plugins[i].bEnabled, ticks[i]) << theApp.m_plugins[i].strName.str();
  // The dialog's ticks must show the flags just read.
  RunDialog([&](SettingsDialogDriver& d) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(d.methods().GetCheck(i), ticks[static_cast<std::size_t>(i)]);
  });
}

TEST_F(SettingsDialogTest, HelpOpensTheChmOrItsPagesBesideTheProgramOrSaysItIsMissing) {
  // The program asks for the Japanese help file; the help in the user's language is opened.
  const fs::path chm = folder_ / "OrvaneMovieScreenSaver.chm";
  const bool ja = UiLanguage() == "ja";
  const fs::path shown = folder_ / (ja ? "OrvaneMovieScreenSaver.chm" : "OrvaneMovieScreenSaver.en.chm");
  const fs::path pages = folder_ / (ja ? "OrvaneMovieScreenSaver-help" : "OrvaneMovieScreenSaver.en-help");
  const fs::path bin = folder_ / "bin";
  const fs::path record = folder_ / "opened.txt";
  const fs::path viewer = folder_ / "viewer.txt";
  fs::create_directories(bin);
  // The desktop's tools: xdg-open records what it was given; xdg-mime knows the help file's
  // type and answers with the registered viewer, if any.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
  // The fake xdg-mime answers "query filetype" with the help type and "query default" for that
  // type with viewer.txt's contents, if the file exists.
  std::ofstream(bin / "xdg-mime") << "#!/bin/sh\n"
                                  << "case \"$2\" in\n"
                                  << "  filetype) echo application/vnd.ms-htmlhelp ;;\n"
                                  << "  default) [ \"$3\" = application/vnd.ms-htmlhelp ] && cat '" << viewer.string()
                                  << "' 2>/dev/null ;;\n"
                                  << "esac\nexit 0\n";
  for (const char* tool : {"xdg-open", "xdg-mime"}) fs::permissions(bin / tool, fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The fake tools come first in PATH; the old value is restored at the end of the test.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  MessageBoxAnswerer boxes;
  RunDialog([&](SettingsDialogDriver& d) {
    // With no help file, the program shows one message box and starts no tool; pumping 200 ms
    // gives a tool time to leave a record if one had been started.
    fs::remove(chm);
    d.Help();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], ja ? L"ヘルプファイルが見つかりませんでした。" : L"The help file could not be found.");
    EXPECT_EQ(boxes.titles[0], L"OrvaneMovieScreenSaver");
    for (int i = 0; i < 10; ++i) Pump(20);
    EXPECT_FALSE(fs::exists(record));

    fs::copy_file(OV_HELP_FILE, chm);
    // Outside Japanese, the English help file sits beside the Japanese one and is the one expected
    // to open.
    if (!ja) fs::copy_file(OV_HELP_FILE_EN, shown);
    const struct {
      const char* what;
      const char* viewer;  // what xdg-mime names for the type, or nothing
      bool pages;          // the HTML pages beside the help file
      fs::path opened;
    } cases[] = {
        {"a viewer for the help file", "xchm.desktop\n", true, shown},
        {"no viewer: its pages in the browser", nullptr, true, pages / "index.html"},
        {"no viewer and no pages", nullptr, false, shown},
    };
    // With a registered viewer, the help file itself is opened. With no viewer but HTML pages
    // present, the pages' index.html is opened. With neither, the help file is handed to xdg-open
    // anyway.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      fs::remove(record);
      fs::remove(viewer);
      if (c.viewer) std::ofstream(viewer) << c.viewer;
      fs::remove_all(pages);
      if (c.pages) fs::copy(ja ? OV_HELP_PAGES : OV_HELP_PAGES_EN, pages);
      d.Help();
      // Waits up to 500 × 20 ms, that is 10 seconds, for the record to appear.
      for (int i = 0; i < 500 && !fs::exists(record); ++i) Pump(20);  // a busy machine starts the tools slowly
      std::ifstream in(record);
      std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(opened, c.opened.string());
    }
    // None of the three cases raised a further message box.
    EXPECT_EQ(boxes.texts.size(), 1u);
  });
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any connection to X, as required, since the preview and the captures use Xlib
  // from more than one thread.
  XInitThreads();
  ::testing::InitGoogleTest(&argc, argv);
  // Every test here needs real widgets, so the run fails at once when no server is named.
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: the dialog needs an X server\n");
    return 1;
  }
  // Forces Qt's X11 backend, matching the X windows the program and the captures use.
  qputenv("QT_QPA_PLATFORM", "xcb");
  // The desktop's locale: Japanese, or the one OV_TEST_LOCALE names; nothing else chooses.
  const char* locale = std::getenv("OV_TEST_LOCALE");
  // LANGUAGE, LC_ALL and LC_MESSAGES would each override LANG, so they are removed and LANG alone
  // decides; an empty OV_TEST_LOCALE counts as unset.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
  setenv("LANG", locale && *locale ? locale : "ja_JP.UTF-8", 1);
  ProvideRuntimeDirectory();
  // Created after the locale is fixed, so Qt and the program's texts pick up that language.
  QApplication qapp(argc, argv);
  LoadQtCatalogue();  // as the program's start does
  return RUN_ALL_TESTS();
}
