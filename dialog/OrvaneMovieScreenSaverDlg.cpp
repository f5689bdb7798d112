/*
 * Edits the screen saver's settings in a dialog that works on copies: the constructor copies the
 * application object's options into members, DDX moves them to and from the controls, and
 * CommitSettings writes them back and rebuilds the app's play and method orders. The movie list
 * box holds only paths. Adding by file dialog or drag and drop, deleting and moving items change
 * the list box alone until a commit turns its lines into fresh entries. Item i of the method list
 * view stands for the app's plug-in i, and its tick gives that plug-in's enabled flag. OK and the
 * restart button both commit; restart then starts the preview again.
 */
#include "dialog/OrvaneMovieScreenSaverDlg.h"

#include <vector>

#include "app/OrvaneMovieScreenSaverApp.h"
#include "dialog/AboutDlg.h"
#include "fileapi.h"
#include "globalmem.h"
#include "htmlhelp.h"
#include "libloaderapi.h"
#include "pathsplit.h"

namespace {

// The folder of a path, with its trailing separator: /video/clip.avi gives /video/.
CString FolderOf(LPCWSTR path) {
  CString drive;
  CString dir;
  _wsplitpath_s(path, &drive, &dir, nullptr, nullptr);
  CString folder;
  _wmakepath_s(folder, drive, dir, nullptr, nullptr);
  return folder;
}

}  // namespace

// Options are copied here so the controls can be edited without touching the app until
// CommitSettings. m_nMaxExtent starts at 0 so that the first measured path sets the list's scroll
// width.
COrvaneMovieScreenSaverDlg::COrvaneMovieScreenSaverDlg(CWnd* pParent)
    : CDialog(IDD_SETTINGS, pParent), m_wndPreview(FALSE), m_nMaxExtent(0) {
  COrvaneMovieScreenSaverApp* pApp = GetOrvaneApp();
  m_hIcon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  m_bContinue = pApp->m_bContinue;
  m_bMute = pApp->m_bMute;
  m_bShuffle = pApp->m_bShuffle;
  m_nOtherMonitors = pApp->m_nOtherMonitors;
  m_nPixelPerSec = pApp->m_nPixelPerSec;
  m_nStartAfterMinutes = pApp->m_nStartAfterMinutes;
  m_bStartWithDesktop = pApp->m_bStartWithDesktop;
}

COrvaneMovieScreenSaverDlg::~COrvaneMovieScreenSaverDlg() = default;

void COrvaneMovieScreenSaverDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_MUTE, m_bMute);
  DDX_Check(pDX, IDC_CONTINUE, m_bContinue);
  DDX_Check(pDX, IDC_SHUFFLE, m_bShuffle);
  DDX_Radio(pDX, IDC_OTHERS_OWN, m_nOtherMonitors);
  DDX_Control(pDX, IDC_MOVIE_LIST, m_lstMovies);
  DDX_Text(pDX, IDC_SPEED, m_nPixelPerSec);
  DDX_Text(pDX, IDC_START_AFTER, m_nStartAfterMinutes);
  // Checked only when saving. Fail throws out of the exchange, so an out-of-range wait leaves the
  // desktop tick and the method list unread and makes UpdateData return FALSE, which stops
  // CommitSettings before it changes the app. Example: 0 or 1000 shows the message, while 1 and
  // 999 pass.
  if (pDX->m_bSaveAndValidate && (m_nStartAfterMinutes < 1 || m_nStartAfterMinutes > 999)) {
    AfxMessageBox(L"待ち時間には 1 から 999 までの整数を入力してください。", MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
  }
  DDX_Check(pDX, IDC_START_WITH_DESKTOP, m_bStartWithDesktop);
  DDX_Control(pDX, IDC_METHOD_LIST, m_lstMethods);
}

BEGIN_MESSAGE_MAP(COrvaneMovieScreenSaverDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DROPFILES()
ON_BN_CLICKED(IDC_ADD, OnBnClickedAdd)
ON_BN_CLICKED(IDC_DELETE, OnBnClickedDelete)
ON_BN_CLICKED(IDC_UP, OnBnClickedUp)
ON_BN_CLICKED(IDC_DOWN, OnBnClickedDown)
ON_BN_CLICKED(IDC_RESTART, OnBnClickedRestart)
ON_BN_CLICKED(IDC_HELP_BUTTON, OnBnClickedHelp)
ON_BN_CLICKED(IDC_CHECK_ALL, OnBnClickedCheckAll)
ON_BN_CLICKED(IDC_UNCHECK_ALL, OnBnClickedUncheckAll)
ON_BN_CLICKED(IDC_DELETE_ALL, OnBnClickedDeleteAll)
END_MESSAGE_MAP()

BOOL COrvaneMovieScreenSaverDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  COrvaneMovieScreenSaverApp* pApp = GetOrvaneApp();

  // The About item at the end of the system menu.
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu = LoadStringResource(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // The preview window over the hidden frame control.
  CRect rcPreview;
  GetDlgItem(IDC_PREVIEW_FRAME)->GetWindowRect(&rcPreview);
  // GetWindowRect gives screen coordinates; they are turned into the dialog's client coordinates,
  // as creating a child window expects.
  ScreenToClient(&rcPreview);
  m_wndPreview.Create(0, WS_CHILD | WS_VISIBLE, rcPreview, this);

  for (const MovieEntry& entry : pApp->m_movies) {
    m_lstMovies.AddString(entry.path);
    UpdateHorizontalExtent(entry.path);
  }

  // The display-method list: one tickable item per plug-in, in table order.
  m_lstMethods.SetExtendedStyle(m_lstMethods.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  // Item i is inserted at index i so it stays paired with m_plugins[i]; CommitSettings reads the
  // ticks back by that same index.
  for (int i = 0; i < static_cast<int>(pApp->m_plugins.size()); ++i) {
    const PluginRecord& record = pApp->m_plugins[static_cast<std::size_t>(i)];
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(record.strName.GetString());
    m_lstMethods.InsertItem(&item);
    m_lstMethods.SetCheck(i, record.bEnabled != 0);
  }
  return TRUE;
}

void COrvaneMovieScreenSaverDlg::UpdateHorizontalExtent(const CString& text) {
  CFont* pFont = CFont::FromHandle(reinterpret_cast<HFONT>(m_lstMovies.SendMessage(WM_GETFONT)));
  CClientDC dc(this);
  CFont* pOldFont = dc.SelectObject(pFont);
  const CSize size = dc.GetTextExtent(text);
  dc.SelectObject(pOldFont);
  // The width of the text in the list's own font plus three border widths. The extent only grows,
  // so deleting the widest path keeps the old scroll width.
  const int nExtent = size.cx + 3 * GetSystemMetrics(SM_CXBORDER);
  if (nExtent > m_nMaxExtent) {
    m_nMaxExtent = nExtent;
    m_lstMovies.SetHorizontalExtent(nExtent);
  }
}

void COrvaneMovieScreenSaverDlg::OnBnClickedAdd() {
  COrvaneMovieScreenSaverApp* pApp = GetOrvaneApp();
  CString strFilter = L"すべてのファイル (*.*)|*.*|";
  // The filter needs its parts separated by NUL and ended by two NULs: each '|' becomes NUL, and
  // the last one together with the string's own terminator makes the double NUL.
  for (wchar_t& c : strFilter.str())
    if (c == L'|') c = L'\0';

  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  // With multiple selection the dialog writes the folder and every chosen file name into this one
  // buffer, so it is made far larger than a single path.
  std::vector<wchar_t> buffer(65534, L'\0');
  dlg.m_ofn.lpstrFilter = strFilter;
  dlg.m_ofn.nFilterIndex = 1;
  dlg.m_ofn.lpstrFile = buffer.data();
  dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  dlg.m_ofn.lpstrInitialDir = pApp->m_strInitialDir;
  dlg.m_ofn.lpstrTitle = L"ファイル選択";
  if (dlg.DoModal() != IDOK) return;

  bool bFirst = true;
  for (POSITION pos = dlg.GetStartPosition(); pos != nullptr;) {
    const CString strPath = dlg.GetNextPathName(pos);
    m_lstMovies.AddString(strPath);
    UpdateHorizontalExtent(strPath);
    // Only the first chosen file sets the folder the next file dialog opens in.
    if (bFirst) {
      pApp->m_strInitialDir = FolderOf(strPath);
      bFirst = false;
    }
  }
}

void COrvaneMovieScreenSaverDlg::OnDropFiles(HDROP hDropInfo) {
  COrvaneMovieScreenSaverApp* pApp = GetOrvaneApp();
  // Index 0xFFFFFFFF asks for the number of dropped files rather than a name.
  const WORD nCount = static_cast<WORD>(DragQueryFileW(hDropInfo, 0xFFFFFFFF, nullptr, 0));
  for (WORD i = 0; i < nCount; ++i) {
    // With a null buffer the call gives the name's length without its terminator, hence the +1.
    const WORD nChars = static_cast<WORD>(DragQueryFileW(hDropInfo, i, nullptr, 0) + 1);
    HGLOBAL hBlock = GlobalAlloc(GMEM_ZEROINIT, nChars * sizeof(wchar_t));
    // A failed allocation skips only that file.
    if (hBlock == nullptr) continue;
    auto* pszPath = static_cast<LPWSTR>(GlobalLock(hBlock));
    DragQueryFileW(hDropInfo, i, pszPath, nChars);
    m_lstMovies.AddString(pszPath);
    UpdateHorizontalExtent(pszPath);
    if (i == 0) pApp->m_strInitialDir = FolderOf(pszPath);
    GlobalUnlock(hBlock);
    GlobalFree(hBlock);
  }
  // Releases the drop handle once every name has been read.
  DragFinish(hDropInfo);
}

void COrvaneMovieScreenSaverDlg::OnBnClickedDelete() {
  const int nSel = m_lstMovies.GetSelCount();
  if (nSel <= 0) return;
  std::vector<int> selected(static_cast<std::size_t>(nSel));
  m_lstMovies.GetSelItems(nSel, selected.data());
  // GetSelItems gives indexes in ascending order, so the last one is the highest.
  const int nLast = selected.back();
  // The item after the deleted block becomes the selection.
  if (nLast + 1 < m_lstMovies.GetCount()) m_lstMovies.SetSel(nLast + 1, TRUE);

  m_lstMovies.SetRedraw(FALSE);
  // Deleting from the highest index down keeps the lower indexes still to be deleted valid.
  // Example: with 8 items and 2 and 5 selected, item 6 is selected first, then 5 and 2 go, and the
  // former item 6 is left selected at index 4.
  for (int i = nSel - 1; i >= 0; --i) m_lstMovies.DeleteString(static_cast<UINT>(selected[static_cast<std::size_t>(i)]));
  m_lstMovies.SetRedraw(TRUE);
}

void COrvaneMovieScreenSaverDlg::OnBnClickedDeleteAll() {
  m_lstMovies.SetRedraw(FALSE);
  for (int i = m_lstMovies.GetCount() - 1; i >= 0; --i) m_lstMovies.DeleteString(static_cast<UINT>(i));
  m_lstMovies.SetRedraw(TRUE);
}

void COrvaneMovieScreenSaverDlg::OnBnClickedUp() {
  const int nSel = m_lstMovies.GetSelCount();
  if (nSel <= 0) return;
  std::vector<int> selected(static_cast<std::size_t>(nSel));
  m_lstMovies.GetSelItems(nSel, selected.data());
  // The selection moves only as a whole.
  if (selected.front() == 0) return;

  m_lstMovies.SetRedraw(FALSE);
  const int nTop = m_lstMovies.GetTopIndex();
  // Ascending order matters. For a block at 3 and 4, item 2 first goes below 3 (the block now at 2
  // and 3, item 2 at 3), then that same item goes below the former 4, leaving the block at 2 and 3
  // and the neighbour at 4.
  for (int k : selected) MoveItemUp(k);
  // Scrolls the view up one row along with the items.
  m_lstMovies.SetTopIndex(nTop - 1);
  m_lstMovies.SetRedraw(TRUE);
}

void COrvaneMovieScreenSaverDlg::OnBnClickedDown() {
  const int nSel = m_lstMovies.GetSelCount();
  if (nSel <= 0) return;
  std::vector<int> selected(static_cast<std::size_t>(nSel));
  m_lstMovies.GetSelItems(nSel, selected.data());
  // Nothing moves when the block already reaches the last item.
  if (m_lstMovies.GetCount() == selected.back() + 1) return;

  m_lstMovies.SetRedraw(FALSE);
  const int nTop = m_lstMovies.GetTopIndex();
  // Going from the highest selected index down, the neighbour below the block passes each selected
  // item in turn and ends above the block.
  for (int i = nSel - 1; i >= 0; --i) MoveItemDown(selected[static_cast<std::size_t>(i)]);
  m_lstMovies.SetTopIndex(nTop + 1);
  m_lstMovies.SetRedraw(TRUE);
}

// The unselected neighbour above k goes below it, so k moves up and stays selected.
void COrvaneMovieScreenSaverDlg::MoveItemUp(int nIndex) {
  CString strText;
  m_lstMovies.GetText(nIndex - 1, strText);
  // Once the neighbour at nIndex - 1 is deleted the item shifts to nIndex - 1, so inserting at
  // nIndex puts the neighbour just below it.
  m_lstMovies.DeleteString(static_cast<UINT>(nIndex - 1));
  m_lstMovies.InsertString(nIndex, strText);
}

void COrvaneMovieScreenSaverDlg::MoveItemDown(int nIndex) {
  CString strText;
  m_lstMovies.GetText(nIndex + 1, strText);
  // Inserting the neighbour at nIndex pushes the item to nIndex + 1.
  m_lstMovies.DeleteString(static_cast<UINT>(nIndex + 1));
  m_lstMovies.InsertString(nIndex, strText);
}

void COrvaneMovieScreenSaverDlg::CommitSettings() {
  // A validation failure returns before the app is touched.
  if (!UpdateData(TRUE)) return;
  COrvaneMovieScreenSaverApp* pApp = GetOrvaneApp();
  pApp->m_bContinue = m_bContinue;
  pApp->m_bMute = m_bMute;
  pApp->m_bShuffle = m_bShuffle;
  // DDX_Radio stores -1 when no button in the group is checked; the app then keeps its own value.
  if (m_nOtherMonitors >= 0) pApp->m_nOtherMonitors = m_nOtherMonitors;
  pApp->m_nPixelPerSec = m_nPixelPerSec;
  pApp->m_nStartAfterMinutes = m_nStartAfterMinutes;
  pApp->m_bStartWithDesktop = m_bStartWithDesktop;

  const int nCount = m_lstMovies.GetCount();
  // The app's movie list is replaced by the list box lines in their shown order, each rebuilt as
  // MOVIE_UNTRIED, so any state the app kept for a movie is dropped before the play order is
  // rebuilt.
  pApp->m_movies.clear();
  pApp->m_movies.reserve(static_cast<std::size_t>(nCount));
  for (int i = 0; i < nCount; ++i) {
    MovieEntry entry;
    m_lstMovies.GetText(i, entry.path);
    entry.state = MOVIE_UNTRIED;
    pApp->m_movies.push_back(entry);
  }
  pApp->BuildPlayOrder();

  // Enabled flags from the ticks: state image 2 ticked, 1 unticked.
  const int nMethods = m_lstMethods.GetItemCount();
  for (int i = 0; i < nMethods; ++i) {
    // The state image index sits in bits 12 to 15. Shifting gives 2 or 1, and subtracting 1 gives
    // TRUE or FALSE for the plug-in paired with item i.
    pApp->m_plugins[static_cast<std::size_t>(i)].bEnabled =
        static_cast<BOOL>((m_lstMethods.GetItemState(i, LVIS_STATEIMAGEMASK) >> 12) - 1);
  }
  pApp->BuildMethodOrder();
}

void COrvaneMovieScreenSaverDlg::OnOK() {
  CommitSettings();
  CDialog::OnOK();
}

void COrvaneMovieScreenSaverDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    // The default handler erases the icon's background first. The icon is then centred: for
    // example, a 32-pixel icon in a 40 x 40 client area is drawn at (4, 4).
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR COrvaneMovieScreenSaverDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void COrvaneMovieScreenSaverDlg::OnBnClickedCheckAll() {
  m_lstMethods.SetRedraw(FALSE);
  const int nCount = m_lstMethods.GetItemCount();
  // State image 2 is the ticked box that CommitSettings reads as enabled.
  for (int i = 0; i < nCount; ++i) m_lstMethods.SetItemState(i, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  m_lstMethods.SetRedraw(TRUE);
}

void COrvaneMovieScreenSaverDlg::OnBnClickedUncheckAll() {
  m_lstMethods.SetRedraw(FALSE);
  const int nCount = m_lstMethods.GetItemCount();
  // State image 1 is the empty box that CommitSettings reads as disabled.
  for (int i = 0; i < nCount; ++i) m_lstMethods.SetItemState(i, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
  m_lstMethods.SetRedraw(TRUE);
}

void COrvaneMovieScreenSaverDlg::OnBnClickedRestart() {
  COrvaneMovieScreenSaverApp* pApp = GetOrvaneApp();
  // Settings are committed first so the restarted preview uses them. If validation fails, the
  // preview still restarts with the app's old values.
  CommitSettings();
  if (m_wndPreview.m_bStarted) {
    // The position is read while the player is still open; a preview that never started leaves
    // m_llPos as it was.
    pApp->m_llPos = m_wndPreview.PositionReached();
    m_wndPreview.m_player.Close();
  }
  m_wndPreview.m_bStarted = FALSE;
  m_wndPreview.StartPlayback();
  InvalidateRect(nullptr, TRUE);
}

void COrvaneMovieScreenSaverDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of a command, so they are masked before comparing with the
  // item added in OnInitDialog.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void COrvaneMovieScreenSaverDlg::OnBnClickedHelp() {
  // The help file follows the program's name: its path with the extension "chm".
  const CString strModule = GetModuleFilePath(nullptr);
  CString strDrive;
  CString strDir;
  CString strName;
  // Keeps the running program's drive, folder and name and swaps only the extension; for example,
  // C:\app\saver.scr gives C:\app\saver.chm.
  _wsplitpath_s(strModule, &strDrive, &strDir, &strName, nullptr);
  CString strHelp;
  _wmakepath_s(strHelp, strDrive, strDir, strName, L"chm");

  // A missing file shows a message instead of calling HtmlHelp.
  if (GetFileAttributesW(strHelp) == INVALID_FILE_ATTRIBUTES) {
    AfxMessageBox(L"ヘルプファイルが見つかりませんでした。", MB_OK);
    return;
  }
  HtmlHelpW(GetDesktopWindow(), strHelp, HH_DISPLAY_TOC, 0);
}
