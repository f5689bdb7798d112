// The dialog controls: button, check box, static, edit, list box and list view.
#include "controls.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>
#include <cstring>
#include <string_view>
#include <vector>

#include "qtresource.h"
#include "uitext.h"
#include "utf8text.h"

// ---- every control ------------------------------------------------------------------------

namespace {
// Qt's text back as wide characters, code unit for code unit: a lone surrogate (a byte of a
// file name that is not UTF-8, utf8text.h) stays as it is instead of becoming U+FFFD.
std::wstring WideText(const QString& text) {
  // The UTF-16 length is an upper bound on the result: each surrogate pair yields one wide
  // character and every other unit yields one, so no reallocation is needed.
  std::wstring out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // Only a high surrogate followed by a low one is joined, e.g. 0xD83D 0xDE00 becomes 0x1F600,
    // and i steps past the low half; a high surrogate at the end or before anything else, and any
    // lone low surrogate, go to the else branch unchanged.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += static_cast<wchar_t>(QChar::surrogateToUcs4(unit, text[++i].unicode()));
    } else {
      out += static_cast<wchar_t>(unit);
    }
  }
  return out;
}
}  // namespace

// Base handling shared by all dialog controls; the derived control classes pass any message they
// do not handle to this method.
LRESULT ControlWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETFONT:
      // The font pointer handed to the control at construction, returned as the message's result.
      return reinterpret_cast<LRESULT>(m_pDialogFont);
    case WM_SETREDRAW:
      if (QWidget* w = GetWidget()) {
        w->setUpdatesEnabled(wParam != 0);
        // Turning redraw back on repaints once, so changes made while updates were off (e.g. a
        // batch of list inserts) appear.
        if (wParam) w->update();
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
      // These are answered here with 0 and never reach CWnd::DefWindowProc.
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

namespace {

// ---- buttons and check boxes ----------------------------------------------------------------

class ButtonWnd : public ControlWnd {
 public:
  using ControlWnd::ControlWnd;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Null when the widget is not a Qt button, so every case checks it before use.
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    switch (message) {
      case BM_GETCHECK:
        return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
      case BM_SETCHECK:
        // Only BST_CHECKED ticks the button; any other wParam value unticks it.
        if (button) button->setChecked(wParam == BST_CHECKED);
        return 0;
      case BM_CLICK:
        // click() acts like a user click, so the button emits its signals.
        if (button) button->click();
        return 0;
      default:
        return ControlWnd::DefWindowProc(message, wParam, lParam);
    }
  }
};

// ---- edit box --------------------------------------------------------------------------------

class EditWnd : public ControlWnd {
 public:
  using ControlWnd::ControlWnd;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    auto* edit = qobject_cast<QLineEdit*>(GetWidget());
    // wParam is the start and lParam the end; other messages, and any message when the widget is
    // not a QLineEdit, go to the base.
    if (message == EM_SETSEL && edit) {
      const int start = static_cast<int>(static_cast<std::intptr_t>(wParam));
      int end = static_cast<int>(lParam);
      // (0, -1) is the select-all request and a start of -1 clears the selection; these are
      // checked before the general case.
      if (start == 0 && end == -1) {
        edit->selectAll();
      } else if (start == -1) {
        edit->deselect();
      } else {
        // A negative or too large end means "to the end of the text": with text "hello", start 2
        // and end 99 give end 5, so setSelection(2, 3) selects "llo".
        if (end < 0 || end > edit->text().size()) end = static_cast<int>(edit->text().size());
        edit->setSelection(start, end - start);
      }
      return 0;
    }
    return ControlWnd::DefWindowProc(message, wParam, lParam);
  }
};

// ---- list box --------------------------------------------------------------------------------

class ListBoxWnd : public ControlWnd {
 public:
  using ControlWnd::ControlWnd;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A static cast: CreateTemplateControl pairs ListBoxWnd only with a ListBoxWidget, and this
    // cast relies on that pairing.
    auto* list = static_cast<ListBoxWidget*>(GetWidget());
    if (!list) return ControlWnd::DefWindowProc(message, wParam, lParam);
    // Both values are read before the switch, so results below describe the list as it was before
    // the message changed it.
    const int count = list->count();
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
      case LB_GETCOUNT:
        return count;
      case LB_ADDSTRING:
        list->addItem(QString::fromWCharArray(reinterpret_cast<LPCWSTR>(lParam)));
        // addItem appends, so the old count is the new item's index: with 3 items the new string
        // lands at index 3 and 3 is returned.
        return count;
      case LB_INSERTSTRING: {
        if (index > count) return LB_ERR;
        // A negative index appends, as does index == count; only an index past the end fails.
        const int at = index < 0 ? count : index;
        list->insertItem(at, QString::fromWCharArray(reinterpret_cast<LPCWSTR>(lParam)));
        return at;
      }
      case LB_DELETESTRING:
        if (index < 0 || index >= count) return LB_ERR;
        // takeItem hands the removed item to the caller, so it is deleted here; the result is the
        // number of items left.
        delete list->takeItem(index);
        return count - 1;
      case LB_RESETCONTENT:
        list->clear();
        return 0;
      case LB_GETTEXTLEN:
        if (index < 0 || index >= count) return LB_ERR;
        // Counted with WideText, the same conversion LB_GETTEXT copies, so CListBox::GetText's
        // buffer of this length plus one always fits.
        return static_cast<LRESULT>(WideText(list->item(index)->text()).size());
      case LB_GETTEXT: {
        if (index < 0 || index >= count) return LB_ERR;
        const std::wstring text = WideText(list->item(index)->text());
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        // The caller's buffer must hold size() + 1 characters; the terminator is copied too.
        std::wmemcpy(out, text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
      }
      case LB_SETSEL: {
        // wParam: select or not; lParam: the item, -1 for all.
        const int item = static_cast<int>(lParam);
        // Here the item is in lParam and the flag in wParam, the reverse of the other messages; -1
        // applies the flag to every item.
        if (item < -1 || item >= count) return LB_ERR;
        for (int i = (item == -1 ? 0 : item); i < (item == -1 ? count : item + 1); ++i)
          list->item(i)->setSelected(wParam != 0);
        return 0;
      }
      case LB_GETSEL:
        if (index < 0 || index >= count) return LB_ERR;
        return list->item(index)->isSelected() ? 1 : 0;
      case LB_GETSELCOUNT: {
        int selected = 0;
        for (int i = 0; i < count; ++i) selected += list->item(i)->isSelected() ? 1 : 0;
        return selected;
      }
      case LB_GETSELITEMS: {
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // wParam (index) is the capacity of out: with items 1, 4 and 7 selected and a capacity of
        // 2, out gets {1, 4} and 2 is returned.
        for (int i = 0; i < count && n < index; ++i)
          if (list->item(i)->isSelected()) out[n++] = i;
        return n;
      }
      case LB_GETTOPINDEX: {
        // The row under the viewport's top-left pixel; an empty list or a gap there reports 0.
        const QModelIndex top = list->indexAt(QPoint(1, 1));
        return top.isValid() ? top.row() : 0;
      }
      case LB_SETTOPINDEX:
        if (index < 0 || index >= count) return LB_ERR;
        list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
        return 0;
      case LB_GETHORIZONTALEXTENT:
        return list->horizontalExtent;
      case LB_SETHORIZONTALEXTENT:
        // The extent is stored in pixels; the re-layout makes updateGeometries below recompute the
        // horizontal scroll range from it.
        list->horizontalExtent = index;
        list->doItemsLayout();
        return 0;
      case WM_DROPFILES:
        // Files dropped on the list box are the dialog's to handle.
        if (CWnd* parent = GetParent()) return parent->SendMessageW(WM_DROPFILES, wParam, lParam);
        // Only when the list box has no parent is the drop handle released here; otherwise the
        // parent's result is returned and the handle goes with the message.
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
      default:
        return ControlWnd::DefWindowProc(message, wParam, lParam);
    }
  }
};

// ---- list view in list mode -------------------------------------------------------------------

class ListViewWnd : public ControlWnd {
 public:
  using ControlWnd::ControlWnd;
  // Extended list view styles are kept here; the only bit acted on is LVS_EX_CHECKBOXES.
  DWORD exStyle = 0;

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) return ControlWnd::DefWindowProc(message, wParam, lParam);
    const int count = list->count();
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
      case LVM_GETITEMCOUNT:
        return count;
      case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return exStyle;
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = exStyle;
        // A zero mask means every bit: old 0x5, mask 0x4 and lParam 0 give 0x1, and 0x5 is
        // returned.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        exStyle = (exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        if ((exStyle ^ old) & LVS_EX_CHECKBOXES) {
          // When the check box bit flips, every row is reset: unticked boxes when it turns on, no
          // box when it turns off; earlier ticks are lost.
          for (int i = 0; i < count; ++i) SetStateImage(list->item(i), (exStyle & LVS_EX_CHECKBOXES) ? 1 : 0);
        }
        return old;
      }
      case LVM_INSERTITEMW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item) return -1;
        // A negative or past-the-end iItem appends the row.
        const int at = item->iItem < 0 || item->iItem > count ? count : item->iItem;
        // Shown in the user's language; the item's own text is what the program reads back.
        const bool hasText = (item->mask & LVIF_TEXT) && item->pszText;
        // A row inserted without text shows nothing and stores no UserRole text, so
        // LVM_GETITEMTEXTW reads it back as empty.
        auto* row = new QListWidgetItem(hasText ? UiMethodName(item->pszText) : QString());
        if (hasText) row->setData(Qt::UserRole, QString::fromWCharArray(item->pszText));
        list->insertItem(at, row);
        // The default check state is applied first so that an LVIF_STATE state image in the same
        // item can override it.
        SetStateImage(row, (exStyle & LVS_EX_CHECKBOXES) ? 1 : 0);
        if (item->mask & LVIF_STATE) ApplyState(row, item->state, item->stateMask);
        return at;
      }
      case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item || index < -1 || index >= count) return FALSE;
        // Index -1 applies the state to every row, the same loop shape as LB_SETSEL.
        for (int i = (index == -1 ? 0 : index); i < (index == -1 ? count : index + 1); ++i)
          ApplyState(list->item(i), item->state, item->stateMask);
        return TRUE;
      }
      case LVM_GETITEMSTATE: {
        if (index < 0 || index >= count) return 0;
        const QListWidgetItem* row = list->item(index);
        UINT state = row->isSelected() ? LVIS_SELECTED : 0;
        if (row->flags() & Qt::ItemIsUserCheckable)
          state |= INDEXTOSTATEIMAGEMASK(row->checkState() == Qt::Checked ? 2 : 1);
        // Only the bits asked for in lParam are returned.
        return static_cast<LRESULT>(state & static_cast<UINT>(lParam));
      }
      case LVM_GETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        // A zero or negative capacity or a missing buffer copies nothing and returns 0.
        if (!item || index < 0 || index >= count || !item->pszText || item->cchTextMax <= 0) return 0;
        const std::wstring text = list->item(index)->data(Qt::UserRole).toString().toStdWString();
        // The text is cut to cchTextMax - 1 characters and always terminated; the count copied is
        // returned.
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::wmemcpy(item->pszText, text.c_str(), n);
        item->pszText[n] = L'\0';
        return static_cast<LRESULT>(n);
      }
      default:
        return ControlWnd::DefWindowProc(message, wParam, lParam);
    }
  }

 private:
  // State image 0: no check box; 1 unticked; 2 ticked.
  static void SetStateImage(QListWidgetItem* row, UINT image) {
    // Image 0 clears both the checkable flag and the stored check state, so no box is drawn; any
    // image other than 0 and 2 shows an unticked box.
    if (image == 0) {
      row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
      row->setData(Qt::CheckStateRole, QVariant());
    } else {
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(image == 2 ? Qt::Checked : Qt::Unchecked);
    }
  }
  static void ApplyState(QListWidgetItem* row, UINT state, UINT mask) {
    // The state image index sits in the bits above bit 12: a state of INDEXTOSTATEIMAGEMASK(2)
    // shifts back to 2, ticked; only the fields named in mask change.
    if (mask & LVIS_STATEIMAGEMASK) SetStateImage(row, (state & LVIS_STATEIMAGEMASK) >> 12);
    if (mask & LVIS_SELECTED) row->setSelected((state & LVIS_SELECTED) != 0);
  }
};

}  // namespace

// ---- the list box widget ------------------------------------------------------------------------

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListWidget(parent) {
  // Shift and Ctrl selection of several items; the messages above read the selection item by item.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Long text is not shortened with an ellipsis; how much shows is governed by the horizontal
  // extent.
  setTextElideMode(Qt::ElideNone);
  // Per-pixel scrolling makes the scroll range below a pixel range, the unit of horizontalExtent.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setUniformItemSizes(true);
}

void ListBoxWidget::updateGeometries() {
  // The base class sets its own range first; the line below must follow it or the base range would
  // win.
  QListWidget::updateGeometries();
  // The range is the extent the program gave, as a list box's is; text wider than it is cut.
  horizontalScrollBar()->setRange(0, std::max(0, horizontalExtent - viewport()->width()));
}

namespace {
bool HasLocalFiles(const QMimeData* mime) {
  // True as soon as one URL is a local file; null data or data without URLs is refused.
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) return true;
  return false;
}
}  // namespace

void ListBoxWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Enter and move both accept only local files; Qt delivers a drop only when the last of them was
  // accepted.
  if (HasLocalFiles(event->mimeData())) {
    // Copy rather than move, so the drag source keeps its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ListBoxWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (HasLocalFiles(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ListBoxWidget::dropEvent(QDropEvent* event) {
  std::vector<std::wstring> paths;
  // Non-local URLs in the same drop are skipped.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      // The name's bytes as the drag source sent them (not necessarily UTF-8).
      const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
      paths.push_back(Utf8ToWide(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    }
  // A drop with no local file is refused and no message is posted.
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  std::vector<const wchar_t*> names;
  // These pointers point into paths, which stays alive until this function returns.
  for (const std::wstring& p : paths) names.push_back(p.c_str());
  HDROP drop = AfxCreateDropHandle(names.data(), static_cast<UINT>(names.size()));
  // Delivered from the loop, after the drag source has had its answer.
  if (!::PostMessageW(HwndFromId(internalWinId()), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) DragFinish(drop);
}

// ---- creation ---------------------------------------------------------------------------------------

ControlWnd* CreateTemplateControl(const DialogControlTemplate& item, QWidget* dialog, const QRect& rect,
                                  const QFont* font) {
  // The class name picks the widget and window pair; any name that is not button, edit, list box
  // or list view becomes a static control.
  const std::wstring cls = item.className;
  QWidget* widget = nullptr;
  ControlWnd* wnd = nullptr;
  if (cls == WC_BUTTONW) {
    // The low four style bits are the button type; types other than check box and radio button,
    // BS_PUSHBUTTON included, become push buttons.
    const DWORD type = item.style & 0xF;
    if (type == BS_AUTOCHECKBOX) {
      widget = new QCheckBox(UiText(item.text), dialog);
    } else if (type == BS_AUTORADIOBUTTON) {
      // The dialog's radio buttons are one group: one of them is checked.
      widget = new QRadioButton(UiText(item.text), dialog);
    } else {
      auto* button = new QPushButton(UiText(item.text), dialog);
      // Without auto-default a button does not become the default when it gets focus; only
      // BS_DEFPUSHBUTTON is made the default.
      button->setAutoDefault(false);
      button->setDefault(type == BS_DEFPUSHBUTTON);
      widget = button;
    }
    wnd = new ButtonWnd(font);
  } else if (cls == WC_EDITW) {
    auto* edit = new QLineEdit(dialog);
    edit->setAlignment((item.style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    // The edit box has a frame only with WS_BORDER.
    edit->setFrame((item.style & WS_BORDER) != 0);
    widget = edit;
    wnd = new EditWnd(font);
  } else if (cls == WC_LISTBOXW) {
    auto* list = new ListBoxWidget(dialog);
    list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setAcceptDrops((item.exStyle & WS_EX_ACCEPTFILES) != 0);
    // Item views receive drag events on their viewport, so both the widget and the viewport need
    // the WS_EX_ACCEPTFILES setting.
    list->viewport()->setAcceptDrops((item.exStyle & WS_EX_ACCEPTFILES) != 0);
    // Items can be dropped onto the list but not dragged out of it.
    list->setDragDropMode(QAbstractItemView::DropOnly);
    widget = list;
    wnd = new ListBoxWnd(font);
  } else if (cls == WC_LISTVIEWW) {
    auto* list = new QListWidget(dialog);
    // The low two style bits are the view type; LVS_LIST fills columns top to bottom, wraps into
    // new ones and re-lays out on resize.
    if ((item.style & 0x3) == LVS_LIST) {
      list->setViewMode(QListView::ListMode);
      list->setFlow(QListView::TopToBottom);
      list->setWrapping(true);
      list->setResizeMode(QListView::Adjust);
    }
    list->setSelectionMode((item.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
    widget = list;
    wnd = new ListViewWnd(font);
  } else {
    const DWORD type = item.style & SS_TYPEMASK;
    if (type == SS_ETCHEDFRAME) {
      auto* frame = new QFrame(dialog);
      // The rectangle is already in pixels: a separator 2 pixels wide or less is drawn as a
      // vertical line, anything wider as a box.
      frame->setFrameShape(rect.width() <= 2 ? QFrame::VLine : QFrame::Box);
      frame->setFrameShadow(QFrame::Sunken);
      widget = frame;
    } else {
      auto* label = new QLabel(dialog);
      if (type == SS_ICON) {
        label->setPixmap(PixmapFromResource(ResourceKind::Icon, item.imageId));
      } else if (type == SS_BITMAP) {
        label->setPixmap(PixmapFromResource(ResourceKind::Bitmap, item.imageId));
      } else {
        label->setText(UiText(item.text));
        // Plain text, so markup-like characters in the template text are shown as typed.
        label->setTextFormat(Qt::PlainText);
      }
      widget = label;
    }
    wnd = new ControlWnd(font);
  }
  widget->setFont(*font);
  widget->setGeometry(rect);
  // Only controls with WS_TABSTOP can take keyboard focus.
  if (!(item.style & WS_TABSTOP)) widget->setFocusPolicy(Qt::NoFocus);
  widget->setVisible((item.style & WS_VISIBLE) != 0);
  // Attaching with ownership makes the widget's native window this control's window and deletes
  // the widget with it.
  wnd->AttachWidget(widget, static_cast<UINT>(item.id), true);
  return wnd;
}

// Only windows of this process; edit, label and button are tried in that order, and any other
// control, including list boxes, yields an empty string.
CString GetControlText(HWND hWnd) {
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return CString(edit->text().toStdWString());
  if (auto* label = qobject_cast<QLabel*>(w)) return CString(label->text().toStdWString());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return CString(button->text().toStdWString());
  return CString();
}

// The same three widget kinds as GetControlText; for any other window the text is dropped.
void SetControlText(HWND hWnd, const CString& text) {
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  const QString t = QString::fromWCharArray(text.GetString());
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(t);
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(t);
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(t);
}

// ---- the class-library fronts --------------------------------------------------------------------

LRESULT CListBox::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  // Goes through the handle, so the message reaches the control's WindowProc and then ListBoxWnd's
  // handling.
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
int CListBox::GetCount() const { return static_cast<int>(Send(LB_GETCOUNT)); }
int CListBox::GetSelCount() const { return static_cast<int>(Send(LB_GETSELCOUNT)); }
int CListBox::GetSelItems(int nMaxItems, int* rgIndex) const {
  return static_cast<int>(Send(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems), reinterpret_cast<LPARAM>(rgIndex)));
}
int CListBox::SetSel(int nIndex, BOOL bSelect) {
  // The flag goes in wParam and the index in lParam, the order the LB_SETSEL handler reads.
  return static_cast<int>(Send(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex));
}
int CListBox::GetSel(int nIndex) const { return static_cast<int>(Send(LB_GETSEL, static_cast<WPARAM>(nIndex))); }
int CListBox::AddString(LPCWSTR lpszItem) {
  return static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::InsertString(int nIndex, LPCWSTR lpszItem) {
  return static_cast<int>(Send(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::DeleteString(UINT nIndex) { return static_cast<int>(Send(LB_DELETESTRING, nIndex)); }
int CListBox::GetTextLen(int nIndex) const { return static_cast<int>(Send(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex))); }
int CListBox::GetText(int nIndex, CString& rString) const {
  const int length = GetTextLen(nIndex);
  // LB_ERR for a bad index is negative: the string is emptied and LB_ERR returned.
  if (length < 0) {
    rString.Empty();
    return static_cast<int>(LB_ERR);
  }
  // One extra slot for the terminator LB_GETTEXT copies: a length of 5 gives a buffer of 6.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  Send(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer.data()));
  rString = CString(buffer.data(), length);
  return length;
}
int CListBox::GetTopIndex() const { return static_cast<int>(Send(LB_GETTOPINDEX)); }
int CListBox::SetTopIndex(int nIndex) { return static_cast<int>(Send(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex))); }
int CListBox::GetHorizontalExtent() const { return static_cast<int>(Send(LB_GETHORIZONTALEXTENT)); }
void CListBox::SetHorizontalExtent(int cxExtent) { Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent)); }
void CListBox::ResetContent() { Send(LB_RESETCONTENT); }
void CListBox::SetRedraw(BOOL bRedraw) { Send(WM_SETREDRAW, static_cast<WPARAM>(bRedraw)); }

LRESULT CListCtrl::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
int CListCtrl::GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
int CListCtrl::InsertItem(const LVITEMW* pItem) {
  return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
}
int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = nItem;
  item.pszText = const_cast<LPWSTR>(lpszItem);
  return InsertItem(&item);
}
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMW item{};
  item.state = nState;
  item.stateMask = nMask;
  return static_cast<BOOL>(Send(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
  return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // A fixed buffer: texts longer than 1023 characters come back cut, and a failed request (0)
  // gives an empty string.
  std::vector<wchar_t> buffer(1024);
  LVITEMW item{};
  item.iSubItem = nSubItem;
  item.pszText = buffer.data();
  item.cchTextMax = static_cast<int>(buffer.size());
  const auto n = Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
  return CString(buffer.data(), static_cast<int>(n));
}
BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
  // Only the state image bits change: image 2 ticks the row, 1 unticks it.
  return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}
BOOL CListCtrl::GetCheck(int nItem) const {
  // Only image 2 gives TRUE; a row without a check box reports 0, and 0 - 1 in unsigned arithmetic
  // is not 1, so that gives FALSE too.
  return static_cast<BOOL>(((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1);
}
DWORD CListCtrl::GetExtendedStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
  // wParam 0 makes the handler treat the mask as all bits, so the whole extended style is
  // replaced; the old style is returned.
  return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
}
void CListCtrl::SetRedraw(BOOL bRedraw) { Send(WM_SETREDRAW, static_cast<WPARAM>(bRedraw)); }
