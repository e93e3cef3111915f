/* Asks a window to close as a window manager does: a WM_PROTOCOLS client message carrying
 * WM_DELETE_WINDOW. Fails when the window does not take that protocol. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    /* Base 0 takes the id in decimal or, after 0x, in hex. */
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

    Atom* taken = NULL;
    int count = 0;
    int found = 0;
    /* Returns zero when the window has no protocol list, which leaves found at 0 and ends in the
       failure below. */
    if (XGetWMProtocols(display, window, &taken, &count)) {
        for (int i = 0; i < count; ++i)
            found = found || taken[i] == deleteWindow;
        XFree(taken);
    }
    if (!found) {
        fprintf(stderr, "window 0x%lx does not take WM_DELETE_WINDOW\n", window);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    /* With format 32 Xlib takes the data as an array of long, whatever the size of a long. */
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    /* With an empty event mask the server sends the event to the client that created the window. */
    XSendEvent(display, window, False, NoEventMask, &event);
    /* Waits until the server has handled the request. */
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
