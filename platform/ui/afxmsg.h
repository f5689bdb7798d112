// Message maps: each class lists the messages it handles; a message goes to the first entry
// found from the most derived class towards CWnd. An entry holds a small thunk that unpacks
// WPARAM/LPARAM into the handler's arguments, the way the framework's signatures do.
#pragma once

#include "afxgeom.h"
#include "wingdi.h"
#include "wintypes.h"

class CWnd;
class CDC;

using AFX_PMSG = LRESULT (*)(CWnd* target, WPARAM wParam, LPARAM lParam);

// One row of a class's table. OV_MSG_ENTRY rows leave nCode and nID at 0; only the WM_COMMAND rows
// made by ON_BN_CLICKED set them.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // 0 ends the table
  UINT nCode;     // WM_COMMAND: notification code
  UINT nID;       // WM_COMMAND: control id
  AFX_PMSG pfn;
};

// pfnGetBaseMap leads to the base class's map, so following it from the most derived class walks
// towards CWnd. lpEntries is the first row of a table ended by nMessage 0.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCTW*;

// Maps a handle given to a handler back to its object (defined with CWnd and CDC).
CWnd* AfxWndFromHandle(HWND hWnd);
CDC* AfxDcFromHandle(HDC hDC);

#define afx_msg

// Leaves the class in protected access, so members declared after it are protected unless another
// access label follows.
#define DECLARE_MESSAGE_MAP()                    \
 protected:                                      \
  static const AFX_MSGMAP* GetThisMessageMap();  \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens the static row array. The entries written between this and END_MESSAGE_MAP become its
// initialisers, and ThisClass is what OV_THIS casts to.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }    \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                    \
    using ThisClass [[maybe_unused]] = theClass;                                                      \
    using TheBaseClass = baseClass;                                                    \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Closes the array with the terminating row and links this map to baseClass::GetThisMessageMap, so
// the base class must declare a map too.
#define END_MESSAGE_MAP()                                                              \
  { 0, 0, 0, nullptr }                                                                 \
  }                                                                                    \
  ;                                                                                    \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                  \
  }

// The lambda captures nothing, so it converts to AFX_PMSG; body must return an LRESULT on every
// path.
#define OV_MSG_ENTRY(msg, body) \
  {msg, 0, 0, [](CWnd* w, [[maybe_unused]] WPARAM wp, [[maybe_unused]] LPARAM lp) -> LRESULT { body }},
// The cast holds because the row is reached only through this class's map, and the lookup reaches
// that map only for objects of this class or of one derived from it.
#define OV_THIS static_cast<ThisClass*>(w)
// Signed halves keep negative points: lp 0x0005FFFE gives (-2, 5).
#define OV_POINT_LP CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))

#define ON_MESSAGE(message, memberFxn) OV_MSG_ENTRY(message, return OV_THIS->memberFxn(wp, lp);)
#define ON_BN_CLICKED(id, memberFxn)                                                           \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CWnd* w, WPARAM, LPARAM) -> LRESULT {     \
     OV_THIS->memberFxn();                                                                     \
     return 0;                                                                                 \
   }},
// A command reaches the handler only when its notification code is BN_CLICKED.
#define ON_COMMAND(id, memberFxn) ON_BN_CLICKED(id, memberFxn)

#define ON_WM_CREATE() OV_MSG_ENTRY(WM_CREATE, return OV_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lp));)
#define ON_WM_DESTROY() OV_MSG_ENTRY(WM_DESTROY, OV_THIS->OnDestroy(); return 0;)
#define ON_WM_CLOSE() OV_MSG_ENTRY(WM_CLOSE, OV_THIS->OnClose(); return 0;)
// Width and height are read as signed 16-bit values. WindowBinding::SendSize packs them as WORDs,
// so a width over 32767 arrives negative.
#define ON_WM_SIZE()                                                                            \
  OV_MSG_ENTRY(WM_SIZE, OV_THIS->OnSize(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)), \
                                        static_cast<short>(HIWORD(lp)));                        \
               return 0;)
#define ON_WM_PAINT() OV_MSG_ENTRY(WM_PAINT, OV_THIS->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND() \
  OV_MSG_ENTRY(WM_ERASEBKGND, return OV_THIS->OnEraseBkgnd(AfxDcFromHandle(reinterpret_cast<HDC>(wp)));)
#define ON_WM_SYSCOMMAND() OV_MSG_ENTRY(WM_SYSCOMMAND, OV_THIS->OnSysCommand(static_cast<UINT>(wp), lp); return 0;)
// WindowBinding::SendMouse packs HTCLIENT as the low word and the mouse message as the high word;
// they arrive here as the hit-test and message arguments.
#define ON_WM_SETCURSOR()                                                                        \
  OV_MSG_ENTRY(WM_SETCURSOR, return OV_THIS->OnSetCursor(AfxWndFromHandle(reinterpret_cast<HWND>(wp)), \
                                                         LOWORD(lp), HIWORD(lp));)
#define ON_WM_NCACTIVATE() OV_MSG_ENTRY(WM_NCACTIVATE, return OV_THIS->OnNcActivate(static_cast<BOOL>(wp));)
// LOWORD(wp) is the state and HIWORD(wp) the minimised flag. From WindowBinding, lp is 0 or the
// handle of a registered window.
#define ON_WM_ACTIVATE()                                                                        \
  OV_MSG_ENTRY(WM_ACTIVATE, OV_THIS->OnActivate(LOWORD(wp), AfxWndFromHandle(reinterpret_cast<HWND>(lp)), \
                                                static_cast<BOOL>(HIWORD(wp)));                 \
               return 0;)
#define ON_WM_ACTIVATEAPP() \
  OV_MSG_ENTRY(WM_ACTIVATEAPP, OV_THIS->OnActivateApp(static_cast<BOOL>(wp), static_cast<DWORD>(lp)); return 0;)
#define OV_MOUSE_ENTRY(msg, fn) OV_MSG_ENTRY(msg, OV_THIS->fn(static_cast<UINT>(wp), OV_POINT_LP); return 0;)
#define ON_WM_MOUSEMOVE() OV_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() OV_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_MBUTTONDOWN() OV_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_RBUTTONDOWN() OV_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_LBUTTONUP() OV_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_RBUTTONUP() OV_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
// The low 16 bits are the repeat count and bits 16–31 the flags; going through uintptr_t avoids
// sign extension from bit 31. A key release from WindowBinding with scan code 0x1E, lp 1 |
// 0x1E<<16 | 1<<30 | 1<<31, gives count 1 and flags 0xC01E.
#define OV_KEY_ENTRY(msg, fn)                                                                    \
  OV_MSG_ENTRY(msg, OV_THIS->fn(static_cast<UINT>(wp), static_cast<UINT>(lp) & 0xFFFFu,          \
                                static_cast<UINT>(static_cast<std::uintptr_t>(lp) >> 16) & 0xFFFFu); \
               return 0;)
#define ON_WM_KEYDOWN() OV_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_SYSKEYDOWN() OV_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_KEYUP() OV_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_TIMER() OV_MSG_ENTRY(WM_TIMER, OV_THIS->OnTimer(static_cast<UINT_PTR>(wp)); return 0;)
#define ON_WM_DROPFILES() OV_MSG_ENTRY(WM_DROPFILES, OV_THIS->OnDropFiles(reinterpret_cast<HDROP>(wp)); return 0;)
#define ON_WM_QUERYDRAGICON() \
  OV_MSG_ENTRY(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(OV_THIS->OnQueryDragIcon());)
