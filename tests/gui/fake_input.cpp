// fake_input: plays mouse and keyboard events to a top-level window on the X
// display, as a user at the window would.
//
//   fake_input TITLE ACTION...      (a TITLE ending in '*' matches its start)
//     wait            until a window titled TITLE is shown (at most 10 s)
//     title           print the window's full title
//     focus           give it the keyboard focus
//     down X Y        press the left button at window pixel (X, Y)
//     up X Y          release it there
//     key-down NAME   press a key (an X key name: j, KP_1, ...)
//     key-up NAME     release it
//     type TEXT       press and release a key for each character (letters,
//                     digits, space)
//     resize W H      give the window a new size
//     sleep MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

void Send(Display* dpy, Window w, XEvent& ev) {
    // An empty mask delivers to the client that created the window.
    XSendEvent(dpy, w, False, 0, &ev);
    XFlush(dpy);
}

void Button(Display* dpy, Window w, bool press, int x, int y) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    Window child;
    XButtonEvent& b = ev.xbutton;
    b.type = press ? ButtonPress : ButtonRelease;
    b.display = dpy;
    b.window = w;
    b.root = DefaultRootWindow(dpy);
    b.time = CurrentTime;
    b.x = x;
    b.y = y;
    XTranslateCoordinates(dpy, w, b.root, x, y, &b.x_root, &b.y_root, &child);
    b.state = press ? 0 : Button1Mask;
    b.button = Button1;
    b.same_screen = True;
    Send(dpy, w, ev);
}

bool Key(Display* dpy, Window w, bool press, const char* name) {
    KeySym sym = XStringToKeysym(name);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (!code)
        return false;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    XKeyEvent& k = ev.xkey;
    k.type = press ? KeyPress : KeyRelease;
    k.display = dpy;
    k.window = w;
    k.root = DefaultRootWindow(dpy);
    k.time = CurrentTime;
    k.keycode = code;
    k.same_screen = True;
    Send(dpy, w, ev);
    return true;
}

// Key names for the characters `type` knows.
std::string KeyName(char c) {
    if (c == ' ')
        return "space";
    return std::string(1, c);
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
        } else if (a == "focus") {
            XRaiseWindow(dpy, w);
            XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
            XFlush(dpy);
        } else if (a == "down" || a == "up") {
            need(2);
            int x = std::atoi(argv[i + 1]), y = std::atoi(argv[i + 2]);
            i += 2;
            Button(dpy, w, a == "down", x, y);
        } else if (a == "resize") {
            need(2);
            XResizeWindow(dpy, w, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
            XFlush(dpy);
            i += 2;
        } else if (a == "key-down" || a == "key-up") {
            need(1);
            if (!Key(dpy, w, a == "key-down", argv[++i])) {
                std::fprintf(stderr, "fake_input: unknown key %s\n", argv[i]);
                return 1;
            }
        } else if (a == "type") {
            need(1);
            for (const char* c = argv[++i]; *c; c++) {
                std::string key = KeyName(*c);
                if (!Key(dpy, w, true, key.c_str()) || !Key(dpy, w, false, key.c_str())) {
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
