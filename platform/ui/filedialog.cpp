// The open-file dialog and the framework's message box.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstring>

#include "afxdlgs.h"
#include "uitext.h"

namespace {
// Null outside tests; when set, DoModal hands it the dialog once the dialog's own loop runs.
FileDialogHook g_fileDialogHook = nullptr;

// "name\0pattern\0...\0\0" into Qt's "name (patterns)" filters; "*.*" means every file.
QStringList FiltersFrom(LPCWSTR filter) {
  QStringList out;
  for (const wchar_t* p = filter; p && *p;) {
    const QString name = UiText(p);
    p += std::wcslen(p) + 1;
    // A name with no pattern after it ends the list, as the closing empty string does.
    if (!*p) break;
    QString patterns = QString::fromWCharArray(p);
    p += std::wcslen(p) + 1;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "Movies\0*.avi;*.mp4\0All\0*.*\0\0" gives "Movies (*.avi *.mp4)" and "All (*)", each name
    // put through UiText.
    patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    out << QStringLiteral("%1 (%2)").arg(name, patterns);
  }
  return out;
}
}  // namespace

void SetFileDialogHookForTesting(FileDialogHook hook) { g_fileDialogHook = hook; }

// bOpenFileDialog is not used, so the dialog is always an open dialog. The default name is cut to
// MAX_PATH - 1 characters so that the buffer keeps its final NUL.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd* pParentWnd)
    : m_defaultBuffer(MAX_PATH, L'\0') {
  (void)bOpenFileDialog;
  m_ofn.lpstrDefExt = lpszDefExt;
  m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
  m_ofn.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  if (lpszFileName) std::wcsncpy(m_defaultBuffer.data(), lpszFileName, m_defaultBuffer.size() - 1);
  m_ofn.lpstrFile = m_defaultBuffer.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_defaultBuffer.size());
  if (lpszFilter) {
    // The framework's form "name|pattern|...|" becomes the NUL-separated list.
    m_strFilter = lpszFilter;
    // "Movies|*.avi|All|*.*||" turns in place into the NUL-separated form, and the trailing "||"
    // gives the two NULs that FiltersFrom stops at.
    for (wchar_t& c : m_strFilter.str())
      if (c == L'|') c = L'\0';
    m_ofn.lpstrFilter = m_strFilter;
  }
}

INT_PTR CFileDialog::DoModal() {
  CWnd* owner = CWnd::FromHandlePermanent(m_ofn.hwndOwner);
  // Without an owner that has a widget, the active window parents the dialog, or no window does.
  QWidget* parent = owner && owner->GetWidget() ? owner->GetWidget() : QApplication::activeWindow();
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (m_ofn.lpstrTitle) dialog.setWindowTitle(UiText(m_ofn.lpstrTitle));
  if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) dialog.setDirectory(QString::fromWCharArray(m_ofn.lpstrInitialDir));
  const QStringList filters = FiltersFrom(m_ofn.lpstrFilter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // nFilterIndex counts from 1. A value of 0 picks the first filter, and an index past the last
    // leaves Qt's own choice.
    const int index = m_ofn.nFilterIndex >= 1 ? static_cast<int>(m_ofn.nFilterIndex) - 1 : 0;
    if (index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  // A zero-delay timer fires only once exec has started the dialog's loop, so the hook sees the
  // dialog shown.
  if (g_fileDialogHook) QTimer::singleShot(0, &dialog, [&dialog] { g_fileDialogHook(&dialog); });
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;

  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || !m_ofn.lpstrFile) return IDCANCEL;
  // One file: its path. Several: the folder, then each name; NUL after each, NUL at the end.
  std::wstring result;
  if (files.size() == 1) {
    result = QDir::toNativeSeparators(files.front()).toStdWString();
    result += L'\0';
  } else {
    // /m/a.avi and /m/b.avi give "/m\0a.avi\0b.avi\0\0". The folder keeps Qt's '/' separators,
    // which GetNextPathName joins with.
    result = QFileInfo(files.front()).absolutePath().toStdWString();
    result += L'\0';
    for (const QString& f : files) {
      result += QFileInfo(f).fileName().toStdWString();
      result += L'\0';
    }
  }
  result += L'\0';
  // A result that does not fit nMaxFile leaves the buffer as it was and reads as cancelled.
  if (result.size() > m_ofn.nMaxFile) return IDCANCEL;
  std::wmemcpy(m_ofn.lpstrFile, result.data(), result.size());
  return IDOK;
}

POSITION CFileDialog::GetStartPosition() const {
  // The first position is the buffer's start, and an empty buffer gives none.
  return m_ofn.lpstrFile && *m_ofn.lpstrFile ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const wchar_t* buffer = m_ofn.lpstrFile;
  const wchar_t* at = reinterpret_cast<const wchar_t*>(pos);
  if (!at) return CString();
  const std::size_t firstLength = std::wcslen(buffer);
  // Only the several-file form has a second string after the first NUL; a single path is followed
  // by the closing NUL.
  const bool several = buffer[firstLength + 1] != L'\0';
  if (!several) {
    pos = nullptr;
    return CString(buffer);
  }
  // The first position is the folder: step to the first name.
  if (at == buffer) at = buffer + firstLength + 1;
  CString folder(buffer);
  // A folder that already ends in '/', such as the root, gets none added.
  if (!folder.IsEmpty() && folder.GetAt(folder.GetLength() - 1) != L'/') folder += L'/';
  const CString path = folder + at;
  const wchar_t* next = at + std::wcslen(at) + 1;
  // After the last name the next string is the empty one, so pos becomes null and the walk ends.
  pos = *next ? reinterpret_cast<POSITION>(const_cast<wchar_t*>(next)) : nullptr;
  return path;
}

// The third argument is not used.
int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
  const CString title = LoadStringResource(AFX_IDS_APP_TITLE);
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(UiText(title.GetString()));
  box.setText(UiText(lpszText));
  switch (nType & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::Information); break;
  }
  // Every button style other than MB_OKCANCEL shows OK alone.
  if ((nType & 0xF) == MB_OKCANCEL) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  box.setObjectName(QStringLiteral("ov_message_box"));
  // Only the Cancel button gives IDCANCEL; every other way the box ends gives IDOK.
  return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  // Loads the prompt from the string resources, then shows it as the text overload does.
  return AfxMessageBox(LoadStringResource(nIDPrompt), nType, nIDHelp);
}
