#pragma once

namespace hb {

// Qt's GTK platform theme (Xfce, GNOME, Cinnamon, MATE) starts GTK inside the program, and GTK puts the
// program on the accessibility bus a second time, as an application with nothing in it beside Qt's own,
// so a screen reader lists it twice. Held while the application object is made, this keeps GTK's bridge
// off; once it ends, the environment is as it was, for the programs Harbrill starts.
class GtkAccessibilityOff {
public:
    GtkAccessibilityOff();
    ~GtkAccessibilityOff();
    GtkAccessibilityOff(const GtkAccessibilityOff&) = delete;
    GtkAccessibilityOff& operator=(const GtkAccessibilityOff&) = delete;

private:
    bool m_set = false;  // the variable was not set before
};

}  // namespace hb
