// The identifiers that the resource script and the program share, as the
// window's contract fixes them.
#pragma once

#define IDI_TABLORA  1
#define IDR_MAINMENU 1

#define IDC_OPEN 101
#define IDC_SAVE 102

#define IDM_EXIT  201
#define IDM_ABOUT 202
