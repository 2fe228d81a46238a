#pragma once

// Tells the moves a person makes with a window's title bar from those the window system
// or the program makes: a move is the user's while a pointer button is held, outside
// the moments after the window shows, the program places it or the screens change
// (when the window system puts windows where it likes); the user's move has ended once
// the window has stood still with every button up.
class DragWatch {
public:
    enum class State { hidden, settling, resting, dragging };
    enum class Event {
        shown,
        hidden,
        placed,
        screensChanged,
        // The moment after a show, a placing or a change of screens is over.
        settled,
        movedHeld,
        movedFree,
        // The window has not moved for a while since its last move.
        stillHeld,
        stillFree,
    };
    enum class Action {
        none,
        // Wait for `settled`.
        awaitSettled,
        // Wait for the window to stand still.
        awaitStill,
        // The user's move has ended where the window stands now.
        moveEnded,
    };
    struct Step {
        State state;
        Action action;
    };

    static Step step(State state, Event event);
};
