/* Reads the state of Tablora's window, run under the same wineserver as
 * the program, for the test that drives the program with X11 input:
 *
 *   window_probe wait CONDITION [SECONDS]
 *     waits until CONDITION holds, then prints the state (below) and
 *     exits 0; prints the state last seen and exits 1 when the time runs
 *     out (10 s by default). CONDITION is one of
 *       window          the main window is shown
 *       idle            the main window is shown, enabled and active (the
 *                       foreground window, which takes the keys), and no
 *                       box or dialog of the program is shown
 *       save=0, save=1  the main window is idle and Save is (not) enabled
 *       focus=open, focus=save
 *                       the main window is idle and the button has the
 *                       keyboard focus
 *       box=TITLE       a dialog box titled TITLE (UTF-8) is shown,
 *                       enabled and active
 *   window_probe sync [SECONDS]
 *     sends the main window a WM_NULL and waits for it to be handled: what
 *     the program did before it went back to its message loop is done.
 *   window_probe state
 *     prints the state once.
 *
 * The state is printed one "key=value" per line; texts in UTF-8 with '\',
 * CR and LF written as \\, \r and \n, so that each value is one line:
 *   main=HWND class=... caption=... style=HEX shown=0|1 enabled=0|1
 *   client=WxH screen=X,Y,W,H (the client area on the screen)
 *   focus=open|save|other|none (the keyboard focus in the program)
 *   foreground=main|other|none
 *   open.* and save.*: hwnd=HWND text=... enabled=0|1 rect=X,Y,W,H in the
 *     client area, default=0|1
 *   boxes=N, then for each box (dialog of the program's thread, outermost
 *   first) box.I.title, box.I.text (its static text, ID 0xFFFF, as a
 *   message box has), box.I.owner (main|none|other), box.I.buttons (the
 *   texts of its push buttons, '|' between them), box.I.name and
 *   box.I.type (a file dialog's name field and type chosen),
 *   box.I.rect=X,Y,W,H on the screen.
 * HWND values are hexadecimal, as Wine's relay trace prints them. The
 * probe is DPI aware, so that sizes are the program's own. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define OPEN_ID             101
#define SAVE_ID             102
#define MESSAGE_BOX_TEXT_ID 0xFFFF
#define MAX_BOXES           8

static void PutEscaped(const wchar_t* text) {
  char utf8[8192];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  if (length <= 0) utf8[0] = '\0';
  for (const char* c = utf8; *c; ++c) {
    if (*c == '\\')
      fputs("\\\\", stdout);
    else if (*c == '\n')
      fputs("\\n", stdout);
    else if (*c == '\r')
      fputs("\\r", stdout);
    else
      putchar(*c);
  }
}

static void PutKeyText(const char* key, const wchar_t* text) {
  printf("%s=", key);
  PutEscaped(text);
  putchar('\n');
}

static void PutWindowText(const char* key, HWND window) {
  wchar_t text[4096] = L"";
  GetWindowTextW(window, text, 4096);
  PutKeyText(key, text);
}

static HWND FindMainWindow(void) { return FindWindowW(L"TabloraMainForm", NULL); }

static BOOL IsDialog(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return wcscmp(name, L"#32770") == 0;
}

struct Boxes {
  HWND window[MAX_BOXES];
  int count;
};

static BOOL CALLBACK CollectBox(HWND window, LPARAM data) {
  struct Boxes* boxes = (struct Boxes*)data;
  if (IsWindowVisible(window) && IsDialog(window) && boxes->count < MAX_BOXES)
    boxes->window[boxes->count++] = window;
  return TRUE;
}

/* The shown dialogs of the main window's thread; one owned by another
 * comes after its owner. */
static void FindBoxes(HWND main, struct Boxes* boxes) {
  boxes->count = 0;
  if (!main) return;
  EnumThreadWindows(GetWindowThreadProcessId(main, NULL), CollectBox, (LPARAM)boxes);
  for (int i = 0; i < boxes->count; ++i)
    for (int j = i + 1; j < boxes->count; ++j)
      if (GetWindow(boxes->window[i], GW_OWNER) == boxes->window[j]) {
        HWND swap = boxes->window[i];
        boxes->window[i] = boxes->window[j];
        boxes->window[j] = swap;
      }
}

/* The file dialog's name field: the edit control with the ID of the
 * name's combo box (cmb13) or edit (edt1). */
struct NameField {
  HWND edit;
};

static BOOL CALLBACK FindNameField(HWND child, LPARAM data) {
  wchar_t name[64] = L"";
  GetClassNameW(child, name, 64);
  int id = GetDlgCtrlID(child);
  if (_wcsicmp(name, L"Edit") == 0 && (id == 0x47c || id == 0x480)) {
    ((struct NameField*)data)->edit = child;
    return FALSE;
  }
  return TRUE;
}

struct Buttons {
  char text[1024];
};

static BOOL CALLBACK CollectButton(HWND child, LPARAM data) {
  struct Buttons* buttons = (struct Buttons*)data;
  wchar_t name[64] = L"";
  GetClassNameW(child, name, 64);
  LONG style = GetWindowLongW(child, GWL_STYLE);
  LONG kind = style & BS_TYPEMASK;
  if (_wcsicmp(name, L"Button") != 0 || !(style & WS_VISIBLE) ||
      (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON))
    return TRUE;
  wchar_t text[256] = L"";
  char utf8[1024];
  GetWindowTextW(child, text, 256);
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  size_t used = strlen(buttons->text);
  snprintf(buttons->text + used, sizeof buttons->text - used, "%s%s", used ? "|" : "", utf8);
  return TRUE;
}

static void PutButton(const char* name, HWND main, int id) {
  HWND button = GetDlgItem(main, id);
  char key[64];
  snprintf(key, sizeof key, "%s.hwnd", name);
  printf("%s=%llx\n", key, (unsigned long long)(ULONG_PTR)button);
  if (!button) return;
  snprintf(key, sizeof key, "%s.text", name);
  PutWindowText(key, button);
  printf("%s.enabled=%d\n", name, IsWindowEnabled(button) ? 1 : 0);
  RECT rect;
  GetWindowRect(button, &rect);
  MapWindowPoints(NULL, main, (POINT*)&rect, 2);
  printf("%s.rect=%ld,%ld,%ld,%ld\n", name, rect.left, rect.top, rect.right - rect.left,
         rect.bottom - rect.top);
  printf("%s.default=%d\n", name,
         (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 1 : 0);
}

/* Which of the main window's buttons has the keyboard focus. */
static const char* Focused(HWND main) {
  GUITHREADINFO thread;
  memset(&thread, 0, sizeof thread);
  thread.cbSize = sizeof thread;
  HWND focus = NULL;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(main, NULL), &thread)) focus = thread.hwndFocus;
  return !focus                               ? "none"
         : focus == GetDlgItem(main, OPEN_ID) ? "open"
         : focus == GetDlgItem(main, SAVE_ID) ? "save"
                                              : "other";
}

static void PutState(void) {
  HWND main = FindMainWindow();
  printf("main=%llx\n", (unsigned long long)(ULONG_PTR)main);
  if (!main) {
    printf("boxes=0\n");
    return;
  }
  wchar_t name[256] = L"";
  GetClassNameW(main, name, 256);
  PutKeyText("class", name);
  PutWindowText("caption", main);
  printf("style=%lx\n", (unsigned long)GetWindowLongW(main, GWL_STYLE));
  printf("shown=%d\n", IsWindowVisible(main) ? 1 : 0);
  printf("enabled=%d\n", IsWindowEnabled(main) ? 1 : 0);
  RECT client;
  GetClientRect(main, &client);
  printf("client=%ldx%ld\n", client.right, client.bottom);
  POINT origin = {0, 0};
  ClientToScreen(main, &origin);
  printf("screen=%ld,%ld,%ld,%ld\n", origin.x, origin.y, client.right, client.bottom);

  printf("focus=%s\n", Focused(main));
  HWND foreground = GetForegroundWindow();
  printf("foreground=%s\n", !foreground ? "none" : foreground == main ? "main" : "other");
  PutButton("open", main, OPEN_ID);
  PutButton("save", main, SAVE_ID);

  struct Boxes boxes;
  FindBoxes(main, &boxes);
  printf("boxes=%d\n", boxes.count);
  for (int i = 0; i < boxes.count; ++i) {
    HWND box = boxes.window[i];
    char key[64];
    snprintf(key, sizeof key, "box.%d.title", i);
    PutWindowText(key, box);
    snprintf(key, sizeof key, "box.%d.text", i);
    HWND text = GetDlgItem(box, MESSAGE_BOX_TEXT_ID);
    if (text)
      PutWindowText(key, text);
    else
      printf("%s=\n", key);
    HWND owner = GetWindow(box, GW_OWNER);
    printf("box.%d.owner=%s\n", i, owner == main ? "main" : owner ? "other" : "none");
    struct Buttons buttons = {""};
    EnumChildWindows(box, CollectButton, (LPARAM)&buttons);
    printf("box.%d.buttons=%s\n", i, buttons.text);
    struct NameField field = {NULL};
    EnumChildWindows(box, FindNameField, (LPARAM)&field);
    snprintf(key, sizeof key, "box.%d.name", i);
    if (field.edit)
      PutWindowText(key, field.edit);
    else
      printf("%s=\n", key);
    snprintf(key, sizeof key, "box.%d.type", i);
    HWND type = GetDlgItem(box, 0x470); /* cmb1, the types */
    LRESULT selected = type ? SendMessageW(type, CB_GETCURSEL, 0, 0) : CB_ERR;
    wchar_t typeText[512] = L"";
    if (selected != CB_ERR && SendMessageW(type, CB_GETLBTEXTLEN, selected, 0) < 512)
      SendMessageW(type, CB_GETLBTEXT, selected, (LPARAM)typeText);
    PutKeyText(key, typeText);
    RECT rect;
    GetWindowRect(box, &rect);
    printf("box.%d.rect=%ld,%ld,%ld,%ld\n", i, rect.left, rect.top, rect.right - rect.left,
           rect.bottom - rect.top);
  }
}

static BOOL IsIdle(HWND main) {
  struct Boxes boxes;
  FindBoxes(main, &boxes);
  return main && IsWindowVisible(main) && IsWindowEnabled(main) && boxes.count == 0 &&
         GetForegroundWindow() == main;
}

static BOOL Holds(const char* condition) {
  HWND main = FindMainWindow();
  if (strcmp(condition, "window") == 0) return main && IsWindowVisible(main);
  if (strcmp(condition, "idle") == 0) return IsIdle(main);
  if (strcmp(condition, "save=0") == 0 || strcmp(condition, "save=1") == 0) {
    HWND save = main ? GetDlgItem(main, SAVE_ID) : NULL;
    return IsIdle(main) && save && (IsWindowEnabled(save) ? '1' : '0') == condition[5];
  }
  if (strncmp(condition, "focus=", 6) == 0)
    return IsIdle(main) && strcmp(Focused(main), condition + 6) == 0;
  if (strncmp(condition, "box=", 4) == 0) {
    wchar_t title[512];
    if (!MultiByteToWideChar(CP_UTF8, 0, condition + 4, -1, title, 512)) return FALSE;
    struct Boxes boxes;
    FindBoxes(main, &boxes);
    for (int i = 0; i < boxes.count; ++i) {
      wchar_t shown[512] = L"";
      GetWindowTextW(boxes.window[i], shown, 512);
      if (wcscmp(shown, title) == 0 && IsWindowEnabled(boxes.window[i]) &&
          GetForegroundWindow() == boxes.window[i])
        return TRUE;
    }
    return FALSE;
  }
  fprintf(stderr, "window_probe: unknown condition %s\n", condition);
  exit(2);
}

/* Sizes as the program sees them: the probe is DPI aware too. */
static void BeDpiAware(void) {
  typedef BOOL(WINAPI * SetContext)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  SetContext setContext =
      (SetContext)(void (*)(void))GetProcAddress(user32, "SetProcessDpiAwarenessContext");
  if (!setContext || !setContext((HANDLE)-4 /* per monitor v2 */)) SetProcessDPIAware();
}

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  BeDpiAware();
  if (argc >= 2 && strcmp(argv[1], "state") == 0) {
    PutState();
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "sync") == 0) {
    DWORD seconds = argc >= 3 ? (DWORD)atoi(argv[2]) : 10;
    HWND main = FindMainWindow();
    DWORD_PTR result;
    if (main && SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, seconds * 1000, &result))
      return 0;
    fprintf(stderr, "window_probe: the program did not handle a message within %lu s\n",
            (unsigned long)seconds);
    return 1;
  }
  if (argc >= 3 && strcmp(argv[1], "wait") == 0) {
    double seconds = argc >= 4 ? atof(argv[3]) : 10;
    ULONGLONG end = GetTickCount64() + (ULONGLONG)(seconds * 1000);
    for (;;) {
      if (Holds(argv[2])) {
        PutState();
        return 0;
      }
      if (GetTickCount64() >= end) break;
      Sleep(50);
    }
    PutState();
    return 1;
  }
  fprintf(stderr, "Usage: window_probe state | sync [SECONDS] | wait CONDITION [SECONDS]\n");
  return 2;
}
