/*
 * Grabs and releases keys on the root window by sending one request per key and lock variant
 * inside `checked`, which turns late X errors into a result.
 */
#include "Platform/X11KeyGrab.h"

#include "Platform/X11Connection.h"

#include <X11/Xlib.h>

namespace halvorane {

// The header spells the masks as numbers; the build stops here if they differ from Xlib's.
static_assert(X11KeyGrab::lockVariants[1] == LockMask && X11KeyGrab::lockVariants[2] == Mod2Mask);

int X11KeyGrab::grab(X11Connection *x, const QList<int> &keycodes, unsigned modifiers, Keyboard keyboard) {
    const int keyboardMode = keyboard == Keyboard::sync ? GrabModeSync : GrabModeAsync;
    // With modifiers 4, each key is grabbed for the states 4, 6, 20 and 22.
    const int error = x->checked([&] {
        for (int code : keycodes)
            for (unsigned lock : lockVariants)
                XGrabKey(x->display(), code, modifiers | lock, x->rootWindow(), False, GrabModeAsync, keyboardMode);
    });
    // The error doesn't tell which request was refused, so all are released; releasing one never
    // granted does nothing.
    if (error != 0)
        ungrab(x, keycodes, {modifiers});
    return error;
}

void X11KeyGrab::ungrab(X11Connection *x, const QList<int> &keycodes, const QList<unsigned> &modifierSets) {
    x->checked([&] {
        for (int code : keycodes)
            for (unsigned modifiers : modifierSets)
                for (unsigned lock : lockVariants)
                    XUngrabKey(x->display(), code, modifiers | lock, x->rootWindow());
    });
}

} // namespace halvorane
