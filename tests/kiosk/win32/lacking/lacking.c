/* A kiosk library that lacks its last export, wlExit: binding it must fail
   and name what is missing. Every export here does nothing. */
int wlVersion(void) { return 0; }
int wlDisableKey(void) { return 0; }
int wlIsKeyDisabled(void) { return 0; }
int wlGetDisabledKey(void) { return 0; }
int wlSetKeySendMessage(void) { return 0; }
int wlSetKeyPostMessage(void) { return 0; }
int wlSetKeyCallback(void) { return 0; }
int wlRestoreAll(void) { return 0; }
int wlDisableItem(void) { return 0; }
int wlIsItemDisabled(void) { return 0; }
int wlInstallGina(void) { return 0; }
int wlUninstallGina(void) { return 0; }
int wlIsGinaInstalled(void) { return 0; }
int wlIsNTSystem(void) { return 0; }
int wlNeedGinaInstall(void) { return 0; }
int wlExitWindows(void) { return 0; }
int wlWinVersion(void) { return 0; }
int wlGetKeyState(void) { return 0; }
int wlSetKeyState(void) { return 0; }
int wlIsAdmin(void) { return 0; }
int wlEnableAutologin(void) { return 0; }
int wlMapScancode(void) { return 0; }
int wlDisableDesktopIcon(void) { return 0; }
int wlDesktopIconCount(void) { return 0; }
int wlRestoreDesktopIcons(void) { return 0; }
