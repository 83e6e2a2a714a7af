// fake_input: plays mouse and keyboard events to a top-level window on the X
// display, as a user at the window would. The events are real ones (the XTest
// extension): the pointer moves, the server delivers press and release to the
// window under it and keys to the window with the keyboard focus, so grabs,
// focus and button state behave as with a hand on the mouse.
//
//   fake_input TITLE ACTION...      (a TITLE ending in '*' matches its start)
//     wait            until a window titled TITLE is shown (at most 10 s)
//     title           print the window's full title
//     where           print its position on the screen and size: X Y W H
//     raise           bring it to the top of the stack (keyboard focus stays)
//     focus           raise it and give it the keyboard focus
//     move X Y        move the pointer to window pixel (X, Y)
//     down X Y        move there and press the left button
//     up X Y          move there and release it
//     click X Y       press and release the left button there
//     drag X1 Y1 X2 Y2  press at the first point, move to the second in steps,
//                     release there
//     key NAME        press and release a key (an X key name: j, KP_1, Escape)
//     key-down NAME   press a key
//     key-up NAME     release it
//     type TEXT       press and release a key for each character (shift is
//                     held for the characters that need it)
//     resize W H      give the window a new size
//     place X Y       move the window to screen position (X, Y)
//     sleep MS
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Window FindByTitle(Display* dpy, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        size_t n = std::strlen(title);
        bool match = n > 0 && title[n - 1] == '*' ? std::strncmp(name, title, n - 1) == 0
                                                  : std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attr;
        if (match && XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = FindByTitle(dpy, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

// Window pixel (x, y) in root coordinates.
void ToRoot(Display* dpy, Window w, int x, int y, int* rx, int* ry) {
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, rx, ry, &child);
}

void Move(Display* dpy, Window w, int x, int y) {
    int rx, ry;
    ToRoot(dpy, w, x, y, &rx, &ry);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XSync(dpy, False);
}

void Button(Display* dpy, Window w, bool press, int x, int y) {
    Move(dpy, w, x, y);
    XTestFakeButtonEvent(dpy, Button1, press ? True : False, CurrentTime);
    XSync(dpy, False);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The pointer travels in small steps, as a hand moves it, so the toolkit
// sees a drag and not a jump.
void Drag(Display* dpy, Window w, int x1, int y1, int x2, int y2) {
    Button(dpy, w, true, x1, y1);
    Pause(50);
    const int steps = 10;
    for (int i = 1; i <= steps; i++) {
        Move(dpy, w, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        Pause(20);
    }
    Button(dpy, w, false, x2, y2);
}

KeyCode CodeOf(Display* dpy, KeySym sym, bool* shift) {
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    *shift = code && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym &&
             XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
    return code;
}

bool Key(Display* dpy, bool press, const char* name) {
    bool shift;
    KeyCode code = CodeOf(dpy, XStringToKeysym(name), &shift);
    if (!code)
        return false;
    XTestFakeKeyEvent(dpy, code, press ? True : False, CurrentTime);
    XSync(dpy, False);
    return true;
}

// One character typed, with shift around it where the keyboard needs it.
bool TypeChar(Display* dpy, char c) {
    // Latin-1 key symbols are the characters themselves.
    bool shift;
    KeyCode code = CodeOf(dpy, (KeySym)(unsigned char)c, &shift);
    if (c == ' ')
        code = CodeOf(dpy, XK_space, &shift);
    if (!code)
        return false;
    KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
    XSync(dpy, False);
    Pause(5);
    return true;
}

// A window that closes on a key press is gone when its key release follows,
// and windows come and go while the tree is searched: neither is a failure.
int OnXError(Display* dpy, XErrorEvent* e) {
    if (e->error_code == BadWindow)
        return 0;
    char text[160];
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "fake_input: X error: %s\n", text);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_input TITLE ACTION...\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "fake_input: no display\n");
        return 1;
    }
    XSetErrorHandler(OnXError);
    int ev, er, major, minor;
    if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "fake_input: the X server has no XTest extension\n");
        return 1;
    }
    const char* title = argv[1];
    Window w = 0;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        auto need = [&](int n) {
            if (i + n >= argc) {
                std::fprintf(stderr, "fake_input: %s needs %d argument(s)\n", a.c_str(), n);
                std::exit(2);
            }
        };
        if (a == "wait") {
            for (int t = 0; t < 100 && !w; t++) {
                w = FindByTitle(dpy, DefaultRootWindow(dpy), title);
                if (!w)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        } else if (a == "sleep") {
            need(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
            continue;
        }
        if (!w)
            w = FindByTitle(dpy, DefaultRootWindow(dpy), title);
        if (!w) {
            std::fprintf(stderr, "fake_input: no window titled \"%s\"\n", title);
            return 1;
        }
        if (a == "wait") {
        } else if (a == "title") {
            char* name = nullptr;
            if (XFetchName(dpy, w, &name) && name) {
                std::printf("%s\n", name);
                XFree(name);
            }
        } else if (a == "raise") {
            XRaiseWindow(dpy, w);
            XSync(dpy, False);
        } else if (a == "focus") {
            XRaiseWindow(dpy, w);
            XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
            XFlush(dpy);
        } else if (a == "where") {
            int rx, ry;
            ToRoot(dpy, w, 0, 0, &rx, &ry);
            XWindowAttributes attr;
            XGetWindowAttributes(dpy, w, &attr);
            std::printf("%d %d %d %d\n", rx, ry, attr.width, attr.height);
            std::fflush(stdout);
        } else if (a == "move" || a == "down" || a == "up" || a == "click") {
            need(2);
            int x = std::atoi(argv[i + 1]), y = std::atoi(argv[i + 2]);
            i += 2;
            if (a == "move") {
                Move(dpy, w, x, y);
            } else if (a == "click") {
                Button(dpy, w, true, x, y);
                Pause(50);
                Button(dpy, w, false, x, y);
            } else {
                Button(dpy, w, a == "down", x, y);
            }
        } else if (a == "drag") {
            need(4);
            Drag(dpy, w, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                 std::atoi(argv[i + 4]));
            i += 4;
        } else if (a == "place") {
            need(2);
            XMoveWindow(dpy, w, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
            XSync(dpy, False);
            i += 2;
        } else if (a == "resize") {
            need(2);
            XResizeWindow(dpy, w, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
            XFlush(dpy);
            i += 2;
        } else if (a == "key" || a == "key-down" || a == "key-up") {
            need(1);
            const char* name = argv[++i];
            bool ok = a == "key" ? Key(dpy, true, name) && Key(dpy, false, name)
                                 : Key(dpy, a == "key-down", name);
            if (!ok) {
                std::fprintf(stderr, "fake_input: unknown key %s\n", name);
                return 1;
            }
        } else if (a == "type") {
            need(1);
            for (const char* c = argv[++i]; *c; c++) {
                if (!TypeChar(dpy, *c)) {
                    std::fprintf(stderr, "fake_input: cannot type '%c'\n", *c);
                    return 1;
                }
            }
        } else {
            std::fprintf(stderr, "fake_input: unknown action %s\n", a.c_str());
            return 2;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
