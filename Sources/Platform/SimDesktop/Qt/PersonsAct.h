#pragma once

namespace Platform::Simulated {

// Marks the GUI thread, for as long as it lives, as carrying out a person's own act on a list's rows:
// a click or a key in the list, an Accessibility press or selection of a row. A list tells by it the
// rows a person chose from those the program moved on its own (another folder shown, the folder read
// again and the current row gone with it).
class PersonsAct {
public:
    PersonsAct();
    ~PersonsAct();
    PersonsAct(const PersonsAct &) = delete;
    PersonsAct &operator=(const PersonsAct &) = delete;

    // Whether such an act is under way on this thread.
    static bool underWay();
};

} // namespace Platform::Simulated
