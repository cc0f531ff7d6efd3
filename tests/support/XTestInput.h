#pragma once

// Real X input for the tests that use the editor as a user would: pointer and
// key events sent through the XTest extension on a connection of our own, and
// what the X server shows read back. Between events the message loop runs so
// the windows see them; how long each step waits is the test's to choose.

#include <JuceHeader.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

class XTestInput
{
public:
    // Milliseconds the message loop runs after each step.
    struct Settle
    {
        int afterClick = 100;      // after a click's release
        int beforeDragRelease = 0; // between a drag's last move and its release
        int afterDrag = 100;       // after a drag's release
        int afterKey = 30;         // after a key's press and release
        int dragSteps = 12;        // moves a drag takes by default
    };

    explicit XTestInput (Settle s) : settle (s), display (XOpenDisplay (nullptr)) {}

    ~XTestInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ok() const
    {
        int a, b, c, d;
        return display != nullptr && XTestQueryExtension (display, &a, &b, &c, &d);
    }

    juce::Point<int> screenSize() const
    {
        return { DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
    }

    void moveTo (juce::Point<int> p)
    {
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XFlush (display);
        pump (40);
    }

    void button (bool down, unsigned int which = 1)
    {
        XTestFakeButtonEvent (display, which, down ? True : False, CurrentTime);
        XFlush (display);
        pump (60);
    }

    void click (juce::Point<int> p)
    {
        moveTo (p);
        button (true);
        button (false);
        pump (settle.afterClick);
    }

    void drag (juce::Point<int> from, juce::Point<int> to) { drag (from, to, settle.dragSteps); }

    void drag (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        moveTo (from);
        button (true);
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);
        if (settle.beforeDragRelease > 0)
            pump (settle.beforeDragRelease);
        button (false);
        pump (settle.afterDrag);
    }

    void key (KeySym sym)
    {
        const auto code = XKeysymToKeycode (display, sym);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
        pump (settle.afterKey);
    }

    // Plain ASCII text, one key per character.
    void type (const char* text)
    {
        for (const auto* c = text; *c != 0; ++c)
            key ((KeySym) (unsigned char) *c);
    }

    // Gives the keyboard focus to the component's window.
    void focus (juce::Component& c)
    {
        if (auto* peer = c.getPeer())
        {
            XSetInputFocus (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), RevertToParent,
                            CurrentTime);
            XFlush (display);
            pump (100);
        }
    }

    // Whether the X server shows the component's window (mapped, and its
    // parents too): until then a pointer event at it lands elsewhere.
    bool isViewable (juce::Component& c)
    {
        auto* peer = c.getPeer();
        if (peer == nullptr || ! c.isShowing())
            return false;
        XWindowAttributes attributes {};
        XSync (display, False);
        return XGetWindowAttributes (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes)
            != 0
            && attributes.map_state == IsViewable;
    }

    // What the X server shows in a rectangle of the screen.
    juce::Image grab (juce::Rectangle<int> area)
    {
        XSync (display, False);
        auto* xi = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        if (xi == nullptr)
            return {};
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (xi, x, y);
                image.setPixelAt (x, y,
                                  juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (xi);
        return image;
    }

    Settle settle;
    Display* display;

private:
    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
