// The display's power state as a window hears of it: RegisterPowerSettingNotification for
// GUID_CONSOLE_DISPLAY_STATE, and WM_POWERBROADCAST (PBT_POWERSETTINGCHANGE) to the window at
// every change. Where the state comes from is displaypower.h.
#pragma once

#include "guiddef.h"
#include "wintypes.h"

constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

// Data is one DWORD: 0 the display is off (powered down: standby, suspend or off), 1 on, 2 dimmed.
OV_DEFINE_GUID(GUID_CONSOLE_DISPLAY_STATE, 0x6FE69556, 0x704A, 0x47A0, 0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47);

struct POWERBROADCAST_SETTING {
  GUID PowerSetting;
  DWORD DataLength;
  BYTE Data[sizeof(DWORD)];
};

using HPOWERNOTIFY = void*;

// From now on the window hears of every change of the setting (only GUID_CONSOLE_DISPLAY_STATE,
// with DEVICE_NOTIFY_WINDOW_HANDLE), posted from the message loop with lParam pointing to a
// POWERBROADCAST_SETTING that stays valid; the state known now comes at once. Null when the
// window or the setting is not one this platform knows.
HPOWERNOTIFY RegisterPowerSettingNotification(HWND hRecipient, const GUID* PowerSettingGuid, DWORD Flags);
BOOL UnregisterPowerSettingNotification(HPOWERNOTIFY Handle);
