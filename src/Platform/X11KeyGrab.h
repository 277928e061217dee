#pragma once
// Passive key grabs on the root window, shared by the media-key tap and the global hot keys. A grab
// holds one exact modifier state, so each key is grabbed in every lock variant (Caps Lock, Num
// Lock) of its modifiers; a grab that another client holds is refused (BadAccess), and then none of
// its variants is kept.

#include <QList>

namespace halvorane {

class X11Connection;

namespace X11KeyGrab {

// The lock states a grab is repeated for.
inline constexpr unsigned lockVariants[] = {0, 2 /* LockMask */, 16 /* Mod2Mask, Num Lock */, 2 | 16};

enum class Keyboard {
    async, // the keyboard goes on at once
    sync,  // the server holds the keyboard at a grabbed press until the grabber allows events
};

// Grabs the keys with exactly these modifiers in every lock variant; answers the X error of the
// refusal (10 is BadAccess), holding none of them, or 0.
int grab(X11Connection *x, const QList<int> &keycodes, unsigned modifiers, Keyboard keyboard);
// Releases the keys with each of the modifier sets, in every lock variant.
void ungrab(X11Connection *x, const QList<int> &keycodes, const QList<unsigned> &modifierSets);

} // namespace X11KeyGrab

} // namespace halvorane
