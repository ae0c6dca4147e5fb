#pragma once

#include <QPointer>

// The one shared instance of a window class, for the window to derive from:
// the first use makes and opens it, and the first use after it has gone
// (deleted, or let go as it closed) makes a new one.
template <class Window>
class SharedInstance {
public:
    // The living instance, or null.
    static Window* existingInstance() { return s_instance.data(); }

protected:
    // The living instance; when there is none, make() creates one, which is
    // the shared instance from then on, and open() runs its opening step. An
    // opening step that lets the instance go (a window that closed itself)
    // leaves none: the call returns null.
    template <class Make, class Open>
    static Window* sharedInstance(Make make, Open open)
    {
        if (!s_instance) {
            s_instance = make();
            open(s_instance.data());
        }
        return s_instance.data();
    }
    template <class Make>
    static Window* sharedInstance(Make make)
    {
        return sharedInstance(make, [](Window*) {});
    }
    // Lets the instance go: the next use makes a new one, even while this one
    // is still being deleted.
    static void releaseInstance(const Window* window)
    {
        if (s_instance == window)
            s_instance.clear();
    }

private:
    static inline QPointer<Window> s_instance;
};
